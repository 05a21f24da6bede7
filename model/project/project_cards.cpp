/*
 * Carries out the cards of a project file: an effect takes the text after a keyword, reads its
 * values and stores them in the records that the card_context refers to. Most effects are put
 * together at compile time from small steps, while cards with words, optional values or files to
 * read at once have their own functions. The table kCardRows joins keyword, code and effect; a
 * caller gets the code from a row and the effect, which may be null, from the code. Cards act in
 * calling order, so a later card overrides an earlier one that stores in the same member.
 */
#include "project_cards.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>

#include "c_format.h"
#include "elevation_series_lookup.h"
#include "err_struct.h"
#include "option_records.h"
#include "replace_io.h"
#include "time_series.h"
#include "token_readers.h"

namespace {

using O = tavrinoptions;
using J = tavrinjobcontrolrecord;
using P = tavrinprecip;
using L = lumo_options;

// ---- values --------------------------------------------------------------------------------

// One token (double quotes group), empty when the card has none.
std::string name_value(char* values) {
  char token[kTokenLength] = {};
  // The result of the read is dropped here, so a missing value and an empty one look alike. Cards
  // that must tell them apart, such as reten_depth_card, call daReadString themselves.
  daReadString(values, token);
  return token;
}

// Callers store the result without a check, so a card whose number is missing still overwrites the
// field. The start value 0 is what they then get, unless the reader itself stores something.
double number_value(char* values) {
  double value = 0.0;
  daReadDouble(values, value);
  return value;
}

// The integer twin of number_value, with the same 0 for a missing number. Where 0 and "missing"
// must differ, as in yrm_event_num_card, the result of daReadLong is tested instead.
int64_t integer_value(char* values) {
  int64_t value = 0;
  daReadLong(values, value);
  return value;
}

// The array size is deduced from the field, so only true character arrays can be passed and the
// limit cannot get out of step with the declaration.
template <size_t N>
void copy_name(char (&field)[N], const std::string& name) {
  // One place is kept for the terminator: a field of 30 characters takes at most 29, and a longer
  // name is cut without a message.
  const size_t length = std::min(name.size(), N - 1);
  std::memcpy(field, name.data(), length);
  // Needed because memcpy copies no terminator. Characters behind it keep their old content, so
  // the field has to be read as a C string.
  field[length] = '\0';
}

// A value that begins like a decimal number ("0.5", "-2", ".3e1", "2x") is taken as a number
// and anything else as a file name, so that names such as "infil.asc" or "nan.map" stay names.
bool reads_as_number(const char* text, double& value) {
  const char* p = text;
  // At most one sign and then one point are skipped before the digit test. For "-.5" the test sees
  // 5 and the text is a number; for "./map.asc" it sees the slash and the text stays a name.
  if (*p == '+' || *p == '-') ++p;
  if (*p == '.') ++p;
  // The cast is needed because isdigit is undefined for negative values, which a plain char can
  // hold for letters outside ASCII. An empty text ends here too, since its terminator is no digit;
  // value is left untouched.
  if (std::isdigit(static_cast<unsigned char>(*p)) == 0) return false;
  // Conversion starts again at the beginning of the text, so the sign and the point count. It
  // stops at the first character that does not fit: "2x" gives 2, and a file name such as
  // "2010.asc" gives 2010.
  value = std::strtod(text, nullptr);
  return true;
}

// ---- plain steps: a card is the list of its steps, carried out in order --------------------

template <class R>
R& record_of(card_context& c) {
  // The test is for a base, not for equality, because a member that tavrinoptions inherits has a
  // member pointer of the base class's type. Each branch must be `if constexpr`: the records have
  // different types, and only the chosen return has to compile.
  if constexpr (std::is_base_of_v<R, O>) {
    return c.options;
  } else if constexpr (std::is_same_v<R, J>) {
    return c.job;
  } else if constexpr (std::is_same_v<R, P>) {
    return c.precip;
  } else {
    // A member of any other record stops the build here instead of ending up in the wrong record.
    // To let the steps reach a further record, add a branch above.
    static_assert(std::is_same_v<R, L>);
    return c.options.lumo;
  }
}

// Left undefined on purpose for anything that is not a pointer to a data member, so that a wrong
// template argument in the card table fails to compile.
template <class M>
struct member_traits;
// Takes the class out of a member pointer: for a `double R::*` the record is R. The member's own
// type plays no part.
template <class R, class T>
struct member_traits<T R::*> {
  using record = R;
};

// Gives a reference to the member itself, so the steps can assign through it. The record is chosen
// from the type of Field at compile time; no lookup is done while cards are read.
template <auto Field>
auto& field(card_context& c) {
  return record_of<typename member_traits<decltype(Field)>::record>(c).*Field;
}

// Step that reads the next token as a name. A missing token stores an empty name over an earlier
// one. Several cards may share a target: the hmet_surfaways, hmet_samson, hmet_okb and hmet_ascii
// rows all fill hmet_file, so the last name wins while the flags of the earlier cards stay set.
template <auto Field>
struct name_of {
  static void apply(card_context& c, char* values) {
    copy_name(field<Field>(c), name_value(values));
  }
};

// Step that reads the next token as a floating-point number. Rows such as gmt pair it with a flag,
// because a stored 0 alone would not show whether the card was given.
template <auto Field>
struct number_of {
  static void apply(card_context& c, char* values) { field<Field>(c) = number_value(values); }
};

// Step that reads the next token as an integer. In the soil_erosion row it follows a set step, so
// a card without a method still switches erosion on and stores the result of integer_value as the
// method.
template <auto Field>
struct integer_of {
  static void apply(card_context& c, char* values) { field<Field>(c) = integer_value(values); }
};

// Step that stores a constant and takes nothing from the text, so it may stand before or after the
// reading steps. Cards that choose between methods share one member and the last one wins:
// chan_preiss stores 1 in channel_routing_method, and a chan_mesh card after it makes that 4.
template <auto Field, auto Value = 1>
struct set {
  static void apply(card_context& c, char* /*values*/) { field<Field>(c) = Value; }
};

// Turns a list of steps into one function whose address can stand in the table. The comma fold
// runs the steps from left to right, which fixes the order of the values: "2010 5 3" on start_date
// gives year 2010, month 5 and day 3. Each step gets the same pointer by value, so cards with
// several values rely on the token readers taking what they have read out of the text itself.
template <class... Steps>
void card(card_context& c, char* values) {
  (Steps::apply(c, values), ...);
}

// ---- cards that reach the replacement layer and the series stores --------------------------

void replace_params_card(card_context& c, char* values) {
  // The text behind c_str() belongs to a temporary string that is gone when the statement ends.
  // The layer can use it during the call but must not keep the pointer; the same holds for the
  // other calls of this form.
  c.rio.SetupParameterList(name_value(values).c_str());
}

void replace_vals_card(card_context& c, char* values) {
  c.rio.ReadValueFile(name_value(values).c_str());
}

// Cards count lines from 1, whereas the layer is given a number counted from 0: 3 becomes 2, and
// both 1 and 0 become 0. Limiting the value before the subtraction keeps a negative number from
// reaching the layer.
void replace_line_card(card_context& c, char* values) {
  // A line number below 1 selects the first line.
  c.rio.SetLinenum(std::max<int64_t>(integer_value(values), 1) - 1);
}

// Serves two keywords, replace_folder and output_folder, which share a code. The folder goes to
// the replacement layer only; no copy is kept in the options.
void output_folder_card(card_context& c, char* values) {
  c.rio.SetOutputFolder(name_value(values).c_str());
}

// The token is read once and kept, because both targets need it and reading consumes the text. The
// options copy is cut to the size of its field, while the layer is given the whole token.
void project_folder_card(card_context& c, char* values) {
  const std::string folder = name_value(values);
  copy_name(c.options.project_folder, folder);
  c.rio.SetProjectFolder(folder.c_str());
}

// Reads the series file as soon as the card is met, with the replacement layer in the state that
// the cards before it left.
void time_series_file_card(card_context& c, char* values) {
  c.time_series.tsReadTSFile(name_value(values).c_str(), &c.rio);
}

// Also reads at once, but this reader is not handed the replacement layer, unlike the one for time
// series.
void elev_series_file_card(card_context& c, char* values) {
  c.elev_series.elReadESFile(name_value(values).c_str());
}

// The context is unused because the setting goes to the OpenMP runtime and not to a record. It
// counts for parallel regions started afterwards that do not ask for a thread number of their own.
void num_threads_card(card_context& /*c*/, char* values) {
  const int64_t threads = integer_value(values);
  // Catches zero and negative numbers, which omp_set_num_threads does not accept. The thread
  // setting then stays as it was and reading goes on.
  if (threads < 1) {
    c_printf("WARNING: unable to set the thread level to %ld.\n", threads);
    return;
  }
  // The runtime takes an int. Without the limit, a 64-bit value such as 4294967297 would be
  // narrowed by the cast, usually to 1, instead of staying large.
  omp_set_num_threads(static_cast<int>(std::min<int64_t>(threads, INT_MAX)));
  // Prints the number from the card, which differs from the one passed on when the limit applied.
  c_printf("Setting the thread level to %ld.\n", threads);
}

// ---- printing cards ------------------------------------------------------------------------

void units_card(card_context& c, char* values) {
  // Unlike the printing cards that follow, this one also stores its value; the line is printed
  // from the stored member.
  c.job.units = integer_value(values);
  c_printf("Units flag = %ld\n", c.job.units);
}

// The cards from alpha to max_nodes print their value and change no record. Their context
// parameter has no name for that reason. Code that needs one of these values cannot find it in the
// options.
void alpha_card(card_context&, char* values) { c_printf("Alpha = %lf\n", number_value(values)); }
void beta_card(card_context&, char* values) { c_printf("Beta = %lf\n", number_value(values)); }
void theta_card(card_context&, char* values) { c_printf("Theta = %lf\n", number_value(values)); }
void channel_gridsize_card(card_context&, char* values) {
  c_printf("Channel grid size = %lf\n", number_value(values));
}
void channel_deltat_card(card_context&, char* values) {
  c_printf("Channel time step = %ld\n", integer_value(values));
}
void drain_time_card(card_context&, char* values) {
  c_printf("Drainage time = %ld\n", integer_value(values));
}
void q_min_card(card_context&, char* values) {
  c_printf("Minimum channel flow = %lf\n", number_value(values));
}
void n_links_card(card_context&, char* values) {
  c_printf("Number of links = %ld\n", integer_value(values));
}
void max_nodes_card(card_context&, char* values) {
  c_printf("Number of nodes = %ld\n", integer_value(values));
}

// ---- word cards ----------------------------------------------------------------------------

constexpr const char* OVERTYPES[] = {"explicit", "ade", "ade-pc"};

// Accepts the scheme as a number or as a word. A missing or unknown word matches neither way and
// leaves overtype as it was, with no message.
void overtype_card(card_context& c, char* values) {
  char token[kTokenLength] = {};
  daReadString(values, token);
  // Must differ from "nothing read" in a testable way: strtol sets it back to token when the text
  // does not begin with a number, and moves it on otherwise.
  char* end = token;
  const long number = std::strtol(token, &end, 10);
  // At least one digit was read, so the number is stored as it stands and is not compared with the
  // list of words. Text after the digits is ignored.
  if (end != token) {
    c.options.overtype = number;
    return;
  }
  // The list holds lower-case words and strcmp is exact, so the token has to be converted first.
  daMakeLowercase(token);
  for (size_t i = 0; i < std::size(OVERTYPES); ++i) {
    // The whole word has to agree. A comparison by prefix would let "ade" and "ade-pc" be mixed
    // up.
    if (std::strcmp(token, OVERTYPES[i]) == 0) {
      // Codes are positions counted from 1: explicit gives 1, ade gives 2 and ade-pc gives 3. The
      // order of OVERTYPES is therefore part of the option's meaning, and a new word belongs at
      // the end.
      c.options.overtype = static_cast<int64_t>(i) + 1;
      return;
    }
  }
}

// One accepted word and the option value it stands for. Words must be written in lower case, since
// only the token from the card is converted, and the words of one list must differ within their
// first four letters.
struct option_word {
  const char* word;
  int64_t value;
};

// The first four letters of the word decide, without regard to case. Gives false when no word
// matches.
bool richards_word(char* values, std::initializer_list<option_word> words, int64_t& option) {
  // The zero fill matters for short words: "geo" is followed by terminators, so the cut below does
  // no harm.
  char token[kTokenLength] = {};
  daReadString(values, token);
  // Cuts the token to the part that counts: "geometric" and "geom" both become "geom".
  token[4] = '\0';
  daMakeLowercase(token);
  for (const option_word& w : words) {
    // The limit of four is needed because the token is already cut while the list word is still
    // whole. A token shorter than four letters does not match, as its terminator differs from the
    // letter in the list: "geo" is not "geom".
    if (std::strncmp(token, w.word, 4) == 0) {
      option = w.value;
      return true;
    }
  }
  // The option has not been touched on this path, so each caller decides what an unknown word
  // means.
  return false;
}

// Ignores the result on purpose of the rule that an unknown or missing word keeps the present
// option: "geometric" gives 2, "arithmetic" gives 1, and "mean" changes nothing.
void richards_k_option_card(card_context& c, char* values) {
  richards_word(values, {{"geometric", 2}, {"arithmetic", 1}}, c.options.richards_k_option);
}

// Follows the same rule as the k option: "havercamp" gives 2, "brooks" or "Brooks-Corey" gives 1,
// and other text leaves the option alone.
void richards_c_option_card(card_context& c, char* values) {
  richards_word(values, {{"havercamp", 2}, {"brooks", 1}}, c.options.richards_c_option);
}

// Differs from the two cards above in its fallback: a word outside the list resets the option.
// After "average" has stored 3, a second card with "normal" puts it back to 0.
void richards_upper_option_card(card_context& c, char* values) {
  if (!richards_word(values, {{"green_ampt", 2}, {"average", 3}},
                     c.options.richards_upper_option)) {
    c.options.richards_upper_option = 0;
  }
}

// The calibration words are compared over five characters as written, so "RMSE" must end the
// line.
void calib_comp_data_card(card_context& c, char* values) {
  // Looks at the raw text and not at a token, so the word must begin at the first character and be
  // in capitals. Text after the fifth letter is not looked at: "DAILY_MEAN" counts as DAILY.
  if (std::strncmp(values, "DAILY", 5) == 0) {
    c.options.calib_comp_data = 0;
  } else if (std::strncmp(values, "EVENT", 5) == 0) {
    c.options.calib_comp_data = 1;
  } else {
    // The option is set before the throw, so whoever catches the error and looks at the record
    // finds 2 and not a valid-looking 0 or 1.
    c.options.calib_comp_data = 2;
    // Throws a plain int. A handler for err_struct, the type nutrient_module throws, does not
    // catch it.
    throw 103;
  }
}

void calib_obj_func_card(card_context& c, char* values) {
  // The word has four letters, so the fifth character compared is its terminator. "RMSE" passes,
  // while "RMSE " with a blank behind it differs there and falls through to the error.
  if (std::strncmp(values, "RMSE", 5) == 0) {
    c.options.calib_obj_func = 0;
  } else if (std::strncmp(values, "HMLE", 5) == 0) {
    c.options.calib_obj_func = 1;
  } else {
    // As for the comparison data, 2 marks the option as not recognised before the int is thrown.
    c.options.calib_obj_func = 2;
    throw 104;
  }
}

// ---- cards with a value that is a number or a name, or that may be missing ----------------

void reten_depth_card(card_context& c, char* values) {
  char token[kTokenLength] = {};
  // A card without a value is allowed: it switches the map on and keeps any file name stored
  // earlier.
  if (!daReadString(values, token)) {
    c.options.reten_depth = 1;
    return;
  }
  // Copied before the kind of value is known, so in the number case the field holds the number's
  // text. Only the flag reten_depth says whether the name is to be used.
  copy_name(c.options.reten_depth_file, token);
  double depth = 0.0;
  // A name switches the retention map on and ends the card; the rest of the function deals with a
  // number.
  if (!reads_as_number(token, depth)) {
    c.options.reten_depth = 1;
    return;
  }
  c_printf(
      "Warning: Incorrect use of RETEN_DEPTH card\n  Usage: RETEN_DEPTH <filename>-or-\n"
      "RETENTION <value>  -or-\nRETEN_DEPTH \n  Using %lf for the uniform retention depth\n\n",
      depth);
  // A number is treated as if the card had been RETENTION. For 0.002, retention becomes 1 and
  // retention_value 0.002, while reten_depth keeps the value it had.
  c.options.retention = 1;
  c.options.retention_value = depth;
}

// Stores one of two kinds: 3 for a uniform depth given as a number and 1 for a file. The kind
// tells which of the value and file members is meant, as the other one keeps what it held before.
void init_swe_depth_card(card_context& c, char* values) {
  const std::string value = name_value(values);
  double depth = 0.0;
  // The number test comes first because any text could be a name. "0.25" gives kind 3 with depth
  // 0.25, "swe.asc" gives kind 1.
  if (reads_as_number(value.c_str(), depth)) {
    c.options.init_swe_depth_kind = 3;
    c.options.init_swe_depth_value = depth;
    return;
  }
  // An empty value also arrives here, since it does not read as a number, and gives kind 1 with an
  // empty name.
  c.options.init_swe_depth_kind = 1;
  copy_name(c.options.init_swe_depth_file, value);
}

void moisture_card(card_context& c, char* values) {
  const std::string name = name_value(values);
  // The name is optional. Without one, a file name from an earlier card is kept, whereas the plain
  // name step would have emptied it.
  if (!name.empty()) copy_name(c.options.moisture_file, name);
  // Set with or without a name, so the flag alone does not prove that moisture_file is filled.
  c.options.moisture = 1;
}

void gw_boundfile_card(card_context& c, char* values) {
  const std::string name = name_value(values);
  // The opposite choice to the moisture card: without a name the whole card is dropped, so
  // gw_boundfile is set here only together with a file name.
  if (name.empty()) return;
  copy_name(c.options.gw_boundfile_file, name);
  c.options.gw_boundfile = 1;
}

void yrm_event_num_card(card_context& c, char* values) {
  int64_t event = 0;
  // The result of the read separates a missing number from a given 0: "0" stores 0, and an empty
  // card stores -1.
  c.options.yrm_event_num = daReadLong(values, event) ? event : -1;
  // Records that the card was present, whatever the number was.
  c.options.yrm_event_num_flag = 1;
}

// ---- nutrients -----------------------------------------------------------------------------

void nutrients_card(card_context& c, char* /*values*/) {
  c.options.nutrients = 1;
  // Builds the object that the cards of the nutrient families fill. A second NUTRIENTS card
  // replaces it and frees the first, and with it the selections made in between, so this card
  // belongs above the families and should appear once.
  c.options.nutrient_object = std::make_unique<nutr_main>(&c.rio);
}

// The nutrient object of the run; a card of a nutrient family before the NUTRIENTS card ends the
// reading with code 79 and the family's kind.
nutr_main& nutrient_module(card_context& c, const char* kind) {
  if (c.options.nutrient_object == nullptr) {
    // The error is thrown by value as an err_struct. Reading the value comes after this check in
    // the initial-condition and output cards, so a card that fails here has stored nothing.
    err_struct error;
    error.code = 79;
    // The kind is a label for the family and not the exact keyword: ov_init_no2 and ov_dispersion
    // both report OV_INIT_XXX.
    error.set_file_kind(kind);
    throw error;
  }
  // The reference is good until the next NUTRIENTS card replaces the object, so callers use it at
  // once and do not keep it.
  return *c.options.nutrient_object;
}

// Fills one entry of an overland or stream selection. Items is deduced from the selection, so the
// same code serves both lengths; entry is not checked here, which is why the callers check theirs
// at compile time.
template <int Items>
void read_initial_condition(nutrient_initial_selection<Items>& selection, int entry, char* values) {
  char token[kTokenLength] = {};
  // No value is a choice of its own and is recorded as such, instead of being stored as a uniform
  // 0.
  if (!daReadString(values, token)) {
    selection.option[entry] = kNutrientNoValue;
    return;
  }
  double value = 0.0;
  // "0.5" selects the uniform option with value 0.5. The file name of the entry is left as it was,
  // so readers must go by the option first.
  if (reads_as_number(token, value)) {
    selection.option[entry] = kNutrientUniform;
    selection.value[entry] = value;
    return;
  }
  // Whatever is not a number is a file name, and the entry's value is left alone.
  selection.option[entry] = kNutrientFromFile;
  copy_name(selection.file_name[entry], token);
}

// Shared by the overland, stream and outlet output cards. The species index is used unchecked and
// must come from a caller that has checked it.
void select_output(nutrient_output_selection& selection, int species, char* values) {
  // The flag is set even when the name is missing; the file name is then empty.
  selection.flag[species] = 1;
  copy_name(selection.file_name[species], name_value(values));
}

// Needs the nutrient object although it has no species, and reports its own label when the object
// is absent.
void aq_env_card(card_context& c, char* values) {
  copy_name(nutrient_module(c, "AQ_ENV").aqenv.file_name, name_value(values));
}

// Entries 0 to 8 are the species in table order: no2, no3, nh4, on, op, dp, alg, cbod and do.
// Entries 9 to 11 belong to ov_doc_init, ov_doc_foc and ov_dispersion, so the overland selection
// is longer than the stream one.
template <int Entry>
void overland_initial_card(card_context& c, char* values) {
  // The entry is a template argument, so a row with an index beyond the array fails to compile and
  // costs no test while reading.
  static_assert(Entry >= 0 && Entry < kOverlandNutrientItems);
  read_initial_condition(nutrient_module(c, "OV_INIT_XXX").ov_input, Entry, values);
}

// Uses the species order of the overland cards but stops at the species: there are no stream
// entries for the three further overland quantities.
template <int Species>
void stream_initial_card(card_context& c, char* values) {
  static_assert(Species >= 0 && Species < kNutrientSpecies);
  read_initial_condition(nutrient_module(c, "ST_INIT_XXX").st_input, Species, values);
}

// One function is made for each species, so the table needs no extra index column: out_ov_nh4 is
// overland_output_card<2>.
template <int Species>
void overland_output_card(card_context& c, char* values) {
  static_assert(Species >= 0 && Species < kNutrientSpecies);
  select_output(nutrient_module(c, "OUT_OV_XX").ov_output, Species, values);
}

// Fills the stream selection; the same species number in the overland and outlet cards refers to a
// separate flag and name.
template <int Species>
void stream_output_card(card_context& c, char* values) {
  static_assert(Species >= 0 && Species < kNutrientSpecies);
  select_output(nutrient_module(c, "OUT_ST_XX").st_output, Species, values);
}

// Covers the out_hyd rows. Only the selection and the label in the error differ from the other
// output cards.
template <int Species>
void outlet_graph_card(card_context& c, char* values) {
  static_assert(Species >= 0 && Species < kNutrientSpecies);
  select_output(nutrient_module(c, "OUT_HYD_XXX").oh_output, Species, values);
}

// Half-saturation constants and sorption coefficients need no nutrient object.
template <int Entry>
void nutrient_property_card(card_context& c, char* values) {
  // The limit is taken from the array itself, so it follows when the array is resized. Rows use 0
  // to 5 for the km values and 6 to 11 for the koc values, each in the order no2, no3, nh4, on,
  // op, dp.
  static_assert(Entry >= 0 && Entry < static_cast<int>(std::size(DLVNutrientProperties{}.values)));
  // Created by the first card of this kind, so the pointer stays null when a project has none and
  // users must test it. Later cards write into the same object; creating it anew would lose the
  // values read before.
  if (c.options.nutrient_properties == nullptr) {
    c.options.nutrient_properties = std::make_unique<DLVNutrientProperties>();
  }
  c.options.nutrient_properties->values[Entry] = number_value(values);
}

// ---- XY boundary files ---------------------------------------------------------------------

template <XYOUTPUT_TYPE Kind>
void xy_output_source_card(card_context& c, char* values) {
  // Only the two source cards, points and mask, switch this output on. The cards that name its
  // output files do not, so a file name without a source leaves the flag as it was.
  c.options.xybdyoutput = 1;
  // Both source cards hand their file to the same object, and Kind says how the name is to be
  // understood.
  c.options.xyoutput.SetInput(name_value(values).c_str(), Kind);
}

// The setter is a template argument, so one body serves the overland, groundwater and stream file
// names and each row still gets a plain function address.
template <void (xy_output::*Setter)(const char*)>
void xy_output_file_card(card_context& c, char* values) {
  (c.options.xyoutput.*Setter)(name_value(values).c_str());
}

// The XY boundary input cards read their files at once, so that later cards see the series.
template <void (xy_input::*Reader)(const char*, replace_io*, timeseries*), int OvFlags>
void xy_input_card(card_context& c, char* values) {
  // OvFlags grows in steps: 0 is for groundwater and stream input, 1 adds the overland boundary
  // with depths, and 2 adds the stage flag on top.
  if (OvFlags >= 1) {
    c.options.ov_boundary = 1;
    c.options.xy_ov_depth_input = 1;
  }
  // The stage and the interpolated depth cards use the same reader, readovtsinterp, and both set
  // the depth flag. This flag is the only mark in the options that sets stage apart.
  if (OvFlags >= 2) c.options.xy_ov_stage_input = 1;
  (c.options.xyinput.*Reader)(name_value(values).c_str(), &c.rio, &c.time_series);
}

// ---- the card table ------------------------------------------------------------------------

// Keywords in lookup order with their codes and effects.
constexpr card_row kCardRows[] = {
    // Job control and time
    {"units", 0, units_card},
    {"gridsize", 1, card<number_of<&J::gridsize>>},
    {"rows", 2, card<integer_of<&J::rows>>},
    {"cols", 3, card<integer_of<&J::cols>>},
    {"tot_time", 4, card<integer_of<&J::tot_time>>},
    {"timestep", 5, card<number_of<&J::timestep>>},
    {"start_date", 39,
     card<integer_of<&J::start_year>, integer_of<&J::start_month>, integer_of<&J::start_day>>},
    {"start_time", 40, card<integer_of<&J::start_hour>, integer_of<&J::start_minute>>},
    {"end_time", 382,
     card<integer_of<&J::end_year>, integer_of<&J::end_month>, integer_of<&J::end_day>,
          integer_of<&J::end_hour>, integer_of<&J::end_minute>>},
    {"outslope", 6, card<number_of<&J::outslope>>},
    {"outrow", 7, card<integer_of<&J::outrow>>},
    {"outcol", 8, card<integer_of<&J::outcol>>},
    {"latitude", 22, card<number_of<&J::latitude>>},
    {"longitude", 23, card<number_of<&J::longitude>>},
    {"gmt", 24, card<number_of<&J::gmt>, set<&J::gmt_flag>>},
    {"long_term", 25, card<set<&O::long_term>>},
    {"strict_julian_date", 82, card<set<&O::strict_julian_date>>},
    {"event_min_q", 33, card<number_of<&O::event_min_q>>},
    {"st_time_step", 391, card<number_of<&J::st_time_step>>},
    {"qout_cfs", 37, card<set<&J::qout_cfs>>},
    {"hyd_freq", 11, card<number_of<&J::hyd_freq>>},
    {"map_freq", 12, card<integer_of<&J::map_freq>>},
    {"map_type", 13, card<integer_of<&J::map_type>>},
    // Global inputs
    {"watershed_mask", 106, card<name_of<&O::watershed_mask_file>>},
    {"elevation", 107, card<name_of<&O::elevation_file>>},
    {"mapping_table", 9, card<name_of<&O::mapping_table_file>, set<&O::mapping_table>>},
    {"st_mapping_table", 395, card<set<&O::st_mapping_table>, name_of<&O::st_mapping_table_file>>},
    {"materials", 167, card<name_of<&O::materials_file>>},
    {"time_series_file", 312, time_series_file_card},
    {"elev_series_file", 314, elev_series_file_card},
    // Precipitation
    {"precip_unif", 16, card<set<&P::precip_file, 0>>},
    {"rain_intensity", 17, card<number_of<&P::rain_intensity>>},
    {"rain_duration", 18, card<integer_of<&P::rain_duration>>},
    {"precip_file", 132, card<set<&P::precip_file>, name_of<&P::precip_file_name>>},
    {"rain_inv_distance", 176, card<set<&P::rain_interpolation, 0>>},
    {"rain_thiessen", 177, card<set<&P::rain_interpolation>>},
    {"radar_mm", 178, card<set<&O::radar_mm>>},
    {"radar_intensity", 124, nullptr},
    // Run control
    {"quiet", 38, card<set<&J::quiet>>},
    {"super_quiet", 385, card<set<&O::super_quiet>>},
    {"num_threads", 390, num_threads_card},
    {"pause", 307, card<set<&O::pause>>},
    {"flush_buffer", 308, card<set<&O::flush_buffer>, integer_of<&O::flush_buffer_value>>},
    {"suppress_printing", 164, card<integer_of<&O::suppress_printing>>},
    {"analyzers", 397, card<set<&O::analyzers>, name_of<&O::analyzers_file>>},
    {"project_folder", 396, project_folder_card},
    {"project_path", 396, project_folder_card},
    {"replace_params", 376, replace_params_card},
    {"replace_vals", 377, replace_vals_card},
    {"replace_line", 378, replace_line_card},
    {"replace_folder", 379, output_folder_card},
    {"output_folder", 379, output_folder_card},
    {"vul", 185, nullptr},
    {"metric", 185, nullptr},
    {"simulation_input", 185, nullptr},
    {"fline", 168, nullptr},
    // Output files
    {"summary", 179, card<name_of<&O::summary_file>>},
    {"outlet_hydro", 180, card<name_of<&O::outlet_hydro_file>>},
    {"sig_outlet_hydro", 181, card<name_of<&O::sig_outlet_hydro_file>, set<&O::sig_outlet_hydro>>},
    {"vul_hydro", 182, card<name_of<&O::vul_hydro_file>, set<&O::vul_hydro>>},
    {"cell_hydro", 183, card<name_of<&O::cell_hydro_file>>},
    {"runoff_mmph", 470, card<name_of<&O::runoff_mmph_file>, set<&O::runoff_mmph>>},
    {"rainfall_mmph", 471, card<name_of<&O::rainfall_mmph_file>, set<&O::rainfall_mmph>>},
    {"discharge", 133, card<name_of<&O::discharge_file>, set<&O::discharge>>},
    {"cum_discharge", 134, card<name_of<&O::cum_discharge_file>, set<&O::cum_discharge>>},
    {"cum_discharge_map", 135,
     card<name_of<&O::cum_discharge_map_file>, set<&O::cum_discharge_map>>},
    {"overland_chan_discharge", 136, card<set<&O::overland_chan_discharge>>},
    {"depth", 137, card<name_of<&O::depth_file>, set<&O::depth>>},
    {"inf_depth", 138, card<name_of<&O::inf_depth_file>, set<&O::inf_depth>>},
    {"surf_moist", 139, card<name_of<&O::surf_moist_file>, set<&O::surf_moist>>},
    {"rate_of_infil", 140, card<name_of<&O::rate_of_infil_file>, set<&O::rate_of_infil>>},
    {"dis_rain", 141, card<name_of<&O::dis_rain_file>, set<&O::dis_rain>>},
    {"gw_recharge_cum", 142, card<name_of<&O::gw_recharge_cum_file>, set<&O::gw_recharge_cum>>},
    {"gw_recharge_inc", 143, card<name_of<&O::gw_recharge_inc_file>, set<&O::gw_recharge_inc>>},
    {"chan_depth", 144, card<name_of<&O::chan_depth_file>, set<&O::chan_depth>>},
    {"chan_sed_flux", 145, card<name_of<&O::chan_sed_flux_file>, set<&O::chan_sed_flux>>},
    {"chan_discharge", 146, card<name_of<&O::chan_discharge_file>, set<&O::chan_discharge>>},
    {"chan_stage", 147, card<name_of<&O::chan_stage_file>, set<&O::chan_stage>>},
    {"chan_velocity", 148, card<name_of<&O::chan_velocity_file>, set<&O::chan_velocity>>},
    {"in_hyd_location", 149, card<name_of<&O::in_hyd_location_file>, set<&O::in_hyd_location>>},
    {"out_hyd_location", 150, card<name_of<&O::out_hyd_location_file>>},
    {"in_gwflux_location", 151,
     card<name_of<&O::in_gwflux_location_file>, set<&O::in_gwflux_location>>},
    {"out_gwflux_location", 152, card<name_of<&O::out_gwflux_location_file>>},
    {"in_celldepdis_location", 153,
     card<name_of<&O::in_celldepdis_location_file>, set<&O::in_celldepdis_location>>},
    {"out_celldepdis_location", 154, card<name_of<&O::out_celldepdis_location_file>>},
    {"out_dep_location", 239, card<set<&O::out_dep_location>, name_of<&O::out_dep_location_file>>},
    {"out_con_location", 240, card<set<&O::out_con_location>, name_of<&O::out_con_location_file>>},
    {"out_mass_location", 241,
     card<set<&O::out_mass_location>, name_of<&O::out_mass_location_file>>},
    {"overland_depths", 208, card<name_of<&O::overland_depths_file>, set<&O::overland_depths>>},
    {"overland_depth_location", 209, card<name_of<&O::overland_depth_location_file>>},
    {"overland_wse", 210, card<name_of<&O::overland_wse_file>, set<&O::overland_wse>>},
    {"overland_wse_location", 211, card<name_of<&O::overland_wse_location_file>>},
    {"overland_Q_cum_location", 212, card<name_of<&O::overland_Q_cum_location_file>>},
    {"daily_output", 384, card<set<&O::daily_output>, name_of<&O::daily_output_file>>},
    {"flood_grid", 309, card<set<&O::flood_grid>, name_of<&O::flood_grid_file>>},
    {"flood_stream", 310, card<set<&O::flood_stream>, name_of<&O::flood_stream_file>>},
    {"include_channel_depth", 15, card<set<&O::include_channel_depth>>},
    {"dis_profile", 128, card<name_of<&O::dis_profile_file>>},
    {"dis_profile_out", 129, card<name_of<&O::dis_profile_out_file>>},
    {"wat_surf_profile", 130, card<name_of<&O::wat_surf_profile_file>>},
    {"wat_surf_profile_out", 131, card<name_of<&O::wat_surf_profile_out_file>>},
    {"fyssi", 383, card<set<&O::fyssi>, name_of<&O::fyssi_file>>},
    // Overland flow
    {"overtype", 98, overtype_card},
    {"overland_momentum", 99, card<set<&O::overland_momentum>>},
    {"overland_strict_dt", 100, card<set<&O::overland_strict_dt>>},
    {"roughness", 112, card<name_of<&O::roughness_file>, set<&O::roughness>>},
    {"manning_n", 10, card<number_of<&O::manning_n_value>, set<&O::manning_n>>},
    {"ovr_flow_block", 468, card<set<&O::ovr_flow_block>>},
    {"ov_BMP", 469, card<set<&O::ov_BMP>>},
    {"reten_depth", 14, reten_depth_card},
    {"retention", 170, card<number_of<&O::retention_value>, set<&O::retention>>},
    {"initial_depth", 108, card<name_of<&O::initial_depth_file>, set<&O::initial_depth>>},
    {"ov_boundary", 311, card<set<&O::ov_boundary>>},
    {"overland_backwater", 53, card<set<&O::overland_backwater>>},
    {"dike_map", 274, card<name_of<&O::dike_map_file>, set<&O::dike_map>>},
    {"embankment", 274, card<name_of<&O::dike_map_file>, set<&O::dike_map>>},
    {"lowspot_file", 275, card<name_of<&O::lowspot_file>, set<&O::lowspot_file_flag>>},
    {"overland_lake_map", 286,
     card<name_of<&O::overland_lake_map_file>, set<&O::overland_lake_map>>},
    {"overland_lake_file", 287, card<name_of<&O::overland_lake_file>>},
    {"ov_pump", 380, card<set<&O::ov_pump>, name_of<&O::ov_pump_file>>},
    // Channels
    {"chan_preiss", 19, card<set<&J::channel_routing_method>>},
    {"chan_explic", 20, card<set<&J::channel_routing_method, 3>, set<&O::non_ortho_channels>>},
    {"diffusive_wave", 20, card<set<&J::channel_routing_method, 3>, set<&O::non_ortho_channels>>},
    {"chan_drain", 21, card<set<&J::channel_routing_method, 2>>},
    {"chan_backwater", 184, card<set<&J::channel_routing_method, 5>>},
    {"chan_mesh", 277, card<set<&J::channel_routing_method, 4>>},
    {"non_ortho_channels", 272, card<set<&O::non_ortho_channels>>},
    {"stream_cell", 273, card<name_of<&O::stream_cell_file>>},
    {"links", 125, card<name_of<&O::links_file>>},
    {"nodes", 126, card<name_of<&O::nodes_file>>},
    {"channel_input", 127, card<name_of<&O::channel_input_file>>},
    {"section_table", 169, card<name_of<&O::section_table_file>>},
    {"max_courant_number", 276, card<number_of<&O::max_courant_number>>},
    {"first_order_chan_q", 278, card<number_of<&O::first_order_chan_q>>},
    {"overbank_flow", 44, card<set<&O::overbank_flow>>},
    {"overbank_max_dv", 45, card<set<&O::overbank_max_dv>, number_of<&O::overbank_max_dv_value>>},
    {"head_bound", 46, card<set<&O::head_bound>>},
    {"bound_depth", 47, card<number_of<&O::bound_depth>>},
    {"bound_ts", 48, card<set<&O::bound_ts>, set<&O::head_bound>, name_of<&O::bound_ts_file>>},
    {"k_river", 49, card<number_of<&O::k_river>>},
    {"m_river", 50, card<number_of<&O::m_river>>},
    {"stream_loss", 54, card<set<&O::stream_loss>>},
    {"alpha", 155, alpha_card},
    {"beta", 156, beta_card},
    {"theta", 157, theta_card},
    {"channel_gridsize", 158, channel_gridsize_card},
    {"channel_deltat", 159, channel_deltat_card},
    {"drain_time", 160, drain_time_card},
    {"q_min", 161, q_min_card},
    {"n_links", 162, n_links_card},
    {"max_nodes", 163, max_nodes_card},
    // Lakes
    {"m_lake", 123, card<set<&O::m_lake>, number_of<&O::m_lake_value>>},
    {"lake", 120, nullptr},
    {"lake_elev", 121, nullptr},
    {"lakes_mask", 165, nullptr},
    {"lakes_elevation", 166, nullptr},
    {"lake_output", 122, card<set<&O::lake_output>, name_of<&O::lake_output_file>>},
    {"lake_pump", 315, card<set<&O::lake_pump>, name_of<&O::lake_pump_file>>},
    // Hotstarts
    {"explic_backwater", 51, card<set<&O::explic_backwater>, name_of<&O::chan_hotstart_out_file>>},
    {"explic_hotstart", 52, card<set<&O::explic_hotstart>, name_of<&O::chan_hotstart_in_file>>},
    {"write_chan_hotstart", 279,
     card<set<&O::write_chan_hotstart>, name_of<&O::chan_hotstart_out_file>>},
    {"hotstart_is_depth", 280, card<set<&O::hotstart_is_depth>>},
    {"read_chan_hotstart", 281,
     card<set<&O::read_chan_hotstart>, name_of<&O::chan_hotstart_in_file>>},
    {"write_ov_hotstart", 282,
     card<set<&O::write_ov_hotstart>, name_of<&O::write_ov_hotstart_file>>},
    {"ov_init_depth", 283, card<set<&O::ov_init_depth>, name_of<&O::ov_init_depth_file>>},
    {"read_ov_hotstart", 283, card<set<&O::ov_init_depth>, name_of<&O::ov_init_depth_file>>},
    {"read_sm_hotstart", 284, card<set<&O::read_sm_hotstart>, name_of<&O::read_sm_hotstart_file>>},
    {"write_sm_hotstart", 285,
     card<set<&O::write_sm_hotstart>, name_of<&O::write_sm_hotstart_file>>},
    {"init_elev_head", 381, card<number_of<&O::init_elev_head_value>, set<&O::init_elev_head>>},
    // Pipe networks
    {"storm_sewer", 292, card<name_of<&O::storm_sewer_file>, set<&O::storm_sewer>>},
    {"grid_pipe", 293, card<name_of<&O::grid_pipe_file>>},
    {"superlink_c_opt", 294, card<set<&O::superlink_c_opt>>},
    {"high_head_release", 295, card<set<&O::high_head_release>>},
    {"superlink_drainmod", 296, card<set<&O::superlink_drainmod>>},
    {"pipe_flow", 297, card<set<&O::pipe_flow>, name_of<&O::pipe_flow_file>>},
    {"pipe_head", 298, card<set<&O::pipe_head>, name_of<&O::pipe_head_file>>},
    {"pipe_tile", 299, card<set<&O::pipe_tile>, name_of<&O::pipe_tile_file>>},
    {"superlink_junc_location", 300,
     card<name_of<&O::superlink_junc_location_file>, set<&O::superlink_junc_location>>},
    {"superlink_node_location", 301,
     card<name_of<&O::superlink_node_location_file>, set<&O::superlink_node_location>>},
    {"superlink_junc_flow", 302,
     card<name_of<&O::superlink_junc_flow_file>, set<&O::superlink_junc_flow>>},
    {"superlink_node_flow", 303,
     card<name_of<&O::superlink_node_flow_file>, set<&O::superlink_node_flow>>},
    {"storm_drain", 304, card<name_of<&O::storm_drain_file>, set<&O::storm_drain>>},
    {"drain_grid_pipe", 305, card<name_of<&O::drain_grid_pipe_file>>},
    {"drain_output", 306, card<name_of<&O::drain_output_file>, set<&O::drain_output>>},
    // Infiltration and soils
    {"green_ampt", 171, card<set<&J::infiltration_method>>},
    {"inf_redist", 172, card<set<&J::infiltration_method, 2>>},
    {"no_cont_inf_redist", 173, card<set<&O::no_cont_inf_redist>>},
    {"inf_layered_soil", 55, card<set<&J::infiltration_method, 3>>},
    {"inf_richards", 86, card<set<&J::infiltration_method, 4>>},
    {"soil_type_map", 56, card<name_of<&O::soil_type_map_file>>},
    {"soil_layer_input_file", 85, card<name_of<&O::soil_layer_input_file_file>>},
    {"conductivity", 113, card<name_of<&O::conductivity_file>, set<&O::conductivity>>},
    {"capillary", 115, card<name_of<&O::capillary_file>, set<&O::capillary>>},
    {"porosity", 116, card<name_of<&O::porosity_file>, set<&O::porosity>>},
    {"moisture", 117, moisture_card},
    {"pore_index", 118, card<name_of<&O::pore_index_file>, set<&O::pore_index>>},
    {"residual_sat", 119, card<name_of<&O::residual_sat_file>, set<&O::residual_sat>>},
    {"soil_moist_depth", 41, card<number_of<&O::soil_moist_depth>>},
    {"top_layer_depth", 42, card<number_of<&O::top_layer_depth>>},
    {"mixing_layer_depth", 43, card<number_of<&O::mixing_layer_depth>>},
    {"area_reduction", 174, card<name_of<&O::area_reduction_file>, set<&O::area_reduction>>},
    {"unif_area_reduction", 175,
     card<number_of<&O::unif_area_reduction_value>, set<&O::unif_area_reduction>>},
    {"richards_weight", 87, card<number_of<&O::richards_weight>>},
    {"richards_dtheta_max", 88, card<number_of<&O::richards_dtheta_max>>},
    {"richards_k_option", 89, richards_k_option_card},
    {"richards_c_option", 90, richards_c_option_card},
    {"richards_upper_option", 91, richards_upper_option_card},
    {"richards_iter_max", 92, card<integer_of<&O::richards_iter_max>>},
    {"water_table", 93, card<name_of<&O::water_table_file>, set<&O::water_table>>},
    {"aquifer_bottom", 94, card<name_of<&O::aquifer_bottom_file>>},
    {"aquifer_delta_z", 95, card<number_of<&O::aquifer_delta_z>>},
    {"in_theta_location", 96,
     card<name_of<&O::in_theta_location_file>, set<&O::in_theta_location>>},
    {"out_theta_location", 97, card<name_of<&O::out_theta_location_file>>},
    // Groundwater and soil-moisture accounting
    {"gw_simulation", 191, card<set<&O::gw_simulation>>},
    {"gw_assign_theta", 192, card<set<&O::gw_assign_theta>>},
    {"gw_lsor_dir", 193, card<integer_of<&O::gw_lsor_dir>>},
    {"gw_timestep", 194, card<number_of<&O::gw_timestep>>},
    {"gw_lsor_con", 195, card<number_of<&O::gw_lsor_con>>},
    {"single_unsat_sat", 196, card<number_of<&O::single_unsat_sat>>},
    {"gw_leakage_rate", 197, card<number_of<&O::gw_leakage_rate>>},
    {"gw_relax_coeff", 198, card<number_of<&O::gw_relax_coeff>>},
    {"gw_fluxboundtable", 199,
     card<name_of<&O::gw_fluxboundtable_file>, set<&J::gw_fluxboundtable>>},
    {"gw_flux_boundtable", 199,
     card<name_of<&O::gw_fluxboundtable_file>, set<&J::gw_fluxboundtable>>},
    {"gw_boundfile", 200, gw_boundfile_card},
    {"gw_output", 201, card<name_of<&O::gw_output_file>, set<&O::gw_output>>},
    {"gw_porosity_map", 202, card<name_of<&O::gw_porosity_map_file>, set<&O::gw_porosity_map>>},
    {"gw_unif_porosity", 203,
     card<number_of<&O::gw_unif_porosity_value>, set<&O::gw_unif_porosity>>},
    {"gw_hycond_map", 204, card<name_of<&O::gw_hycond_map_file>, set<&O::gw_hycond_map>>},
    {"gw_unif_hycond", 205, card<number_of<&O::gw_unif_hycond_value>, set<&O::gw_unif_hycond>>},
    {"gw_well_level", 206, card<name_of<&O::gw_well_level_file>, set<&O::gw_well_level>>},
    {"out_well_location", 207, card<name_of<&O::out_well_location_file>>},
    {"use_wells", 313, card<set<&O::use_wells>>},
    {"sacramento", 288, card<name_of<&O::sacramento_file>, set<&O::sacramento>>},
    {"sacramento_pars", 288, card<name_of<&O::sacramento_file>, set<&O::sacramento>>},
    {"topo_index", 289, card<set<&O::topo_index>>},
    {"conceptual_gw", 290, card<name_of<&O::conceptual_gw_file>, set<&O::conceptual_gw>>},
    {"topo_index_cgs", 291, card<set<&O::topo_index_cgs>>},
    // Frozen ground
    {"cfgi", 213, card<set<&O::cfgi>>},
    {"cfgi_index", 214, card<number_of<&O::cfgi_index>>},
    {"gtfsm", 215, card<set<&O::gtfsm>>},
    {"cfgi_k", 216, card<number_of<&O::cfgi_k>>},
    {"permafrost_gipl", 217, card<name_of<&O::gipl_file>, set<&O::permafrost_gipl>>},
    {"out_gipl_temp", 218, card<name_of<&O::out_gipl_temp_file>>},
    {"gipl_timestep", 219, card<number_of<&O::gipl_timestep_value>, set<&O::gipl_timestep>>},
    {"multi_layer_infil_gipl", 220, card<name_of<&O::gipl_file>, set<&O::multi_layer_infil_gipl>>},
    // Hydrometeorology and evapotranspiration
    {"hmet_surfaways", 34, card<name_of<&O::hmet_file>, set<&O::hmet_surfaways>>},
    {"hmet_samson", 35, card<name_of<&O::hmet_file>, set<&O::hmet_samson>>},
    {"hmet_okb", 36, card<name_of<&O::hmet_file>, set<&O::hmet_okb>>},
    {"hmet_ascii", 58, card<name_of<&O::hmet_file>, set<&O::hmet_ascii>>},
    {"hmet_ascii_pet", 59, nullptr},
    {"hmet_orog_gages", 60,
     card<name_of<&O::hmet_orog_gages_file>, set<&O::hmet_orog_gages>, set<&O::orogvar_hmet>>},
    {"orogvar_hmet", 435, card<set<&O::orogvar_hmet>>},
    {"hmet_elev_gage", 441, card<set<&O::hmet_elev_gage>, number_of<&O::hmet_elev_gage_value>>},
    {"hmet_xcoord_gage", 442, card<number_of<&O::hmet_xcoord_gage>>},
    {"hmet_ycoord_gage", 443, card<number_of<&O::hmet_ycoord_gage>>},
    {"hmet_lapse_rate", 444, card<set<&O::hmet_lapse_rate>, number_of<&O::hmet_lapse_rate_value>>},
    {"yes_dalr_flag", 451, card<set<&O::yes_dalr_flag>, number_of<&O::yes_dalr_flag_value>>},
    {"veg_trans_min", 453, card<set<&O::veg_trans_min>, number_of<&O::veg_trans_min_value>>},
    {"et_calc_penman", 31, card<set<&O::et_calc_penman>>},
    {"et_calc_deardorff", 32, card<set<&O::et_calc_deardorff>>},
    {"albedo", 26, card<name_of<&O::albedo_file>, set<&O::albedo>>},
    {"vheight", 27, card<name_of<&O::vheight_file>, set<&O::vheight>>},
    {"tcoeff", 28, card<name_of<&O::tcoeff_file>, set<&O::tcoeff>>},
    {"canopy", 29, card<name_of<&O::canopy_file>, set<&O::canopy>>},
    {"wilting_point", 30, card<name_of<&O::wilting_point_file>, set<&O::wilting_point>>},
    {"seasonal_rs", 101, card<set<&O::seasonal_rs>>},
    {"seasonal_rs_spring", 102, card<integer_of<&O::seasonal_rs_spring>>},
    {"seasonal_rs_fall", 103, card<integer_of<&O::seasonal_rs_fall>>},
    {"seasonal_rs_summer_start", 104, card<integer_of<&O::seasonal_rs_summer_start>>},
    {"seasonal_rs_summer_end", 105, card<integer_of<&O::seasonal_rs_summer_end>>},
    {"storage_capacity", 109, card<name_of<&O::storage_capacity_file>, set<&O::storage_capacity>>},
    {"interception_coeff", 110,
     card<name_of<&O::interception_coeff_file>, set<&O::interception_coeff>>},
    {"interception", 111, card<set<&O::interception_coeff>, set<&O::storage_capacity>>},
    // Snow
    {"snow_roughness", 186, card<set<&O::snow_roughness>, number_of<&O::snow_roughness_value>>},
    {"snow_darcy", 187, card<set<&O::snow_darcy>, number_of<&O::snow_darcy_value>>},
    {"snow_reynolds", 188, card<set<&O::snow_reynolds>, number_of<&O::snow_reynolds_value>>},
    {"snow_no_infiltrate", 189, card<set<&O::snow_no_infiltrate>>},
    {"snow_calibrate", 190, card<set<&O::snow_calibrate>>},
    {"init_swe_depth", 419, init_swe_depth_card},
    {"snow_swe_file", 420, card<set<&O::snow_swe_file_flag>, name_of<&O::snow_swe_file>>},
    {"snow_sd_file", 421, card<set<&O::snow_sd_file_flag>, name_of<&O::snow_sd_file>>},
    {"snow_temp", 455, card<set<&O::snow_temp>, name_of<&O::snow_temp_file>>},
    {"snow_canopy_intercept", 422, card<set<&O::snow_canopy_intercept>>},
    {"nwsrfs_snow", 423, card<set<&O::nwsrfs_snow>>},
    {"nwsrfs_snow_w_rad", 424, card<set<&O::nwsrfs_snow_w_rad>>},
    {"eb_snow", 425, card<set<&O::eb_snow>>},
    {"hy_snow", 426, card<set<&O::hy_snow>>},
    {"reb_snow", 427, card<set<&O::reb_snow>>},
    {"nwsrfs_retention", 428, card<set<&O::nwsrfs_retention>>},
    {"tessik_waves", 429, nullptr},
    {"snap_retention", 430, card<set<&O::snap_retention>>},
    {"multiple_melt_waves", 431, card<set<&O::multiple_melt_waves>>},
    {"snap_snow_depth", 432, card<set<&O::snap_snow_depth>>},
    {"route_lat_snow", 433, card<set<&O::route_lat_snow>>},
    {"nwsrfs_elev_snow", 434, card<set<&O::nwsrfs_elev_snow>, name_of<&O::nwsrfs_elev_snow_file>>},
    {"nwsrfs_mf_constant", 436, card<number_of<&O::nwsrfs_mf_constant>>},
    {"nwsrfs_mf_max", 437, card<set<&O::nwsrfs_mf_max>, number_of<&O::nwsrfs_mf_max_value>>},
    {"nwsrfs_mf_min", 438, card<set<&O::nwsrfs_mf_min>, number_of<&O::nwsrfs_mf_min_value>>},
    {"nwsrfs_fr_use", 439, card<set<&O::nwsrfs_fr_use>, number_of<&O::nwsrfs_fr_use_value>>},
    {"nwsrfs_scf", 440, card<set<&O::nwsrfs_scf>, number_of<&O::nwsrfs_scf_value>>},
    {"nwsrfs_tipm", 445, card<set<&O::nwsrfs_tipm>, number_of<&O::nwsrfs_tipm_value>>},
    {"nwsrfs_nmf", 446, card<set<&O::nwsrfs_nmf>, number_of<&O::nwsrfs_nmf_value>>},
    {"nwsrfs_fua", 447, card<set<&O::nwsrfs_fua>, number_of<&O::nwsrfs_fua_value>>},
    {"nwsrfs_plwhc", 448, card<set<&O::nwsrfs_plwhc>, number_of<&O::nwsrfs_plwhc_value>>},
    {"snow_temp_base", 449, card<set<&O::snow_temp_base>, number_of<&O::snow_temp_base_value>>},
    {"snow_pxtemp", 450, card<set<&O::snow_pxtemp>, number_of<&O::snow_pxtemp_value>>},
    // Erosion and sediment
    {"soil_erosion", 61, card<set<&O::soil_erosion>, integer_of<&O::soil_erosion_method>>},
    {"adjust_channel_bed", 62, card<set<&O::adjust_channel_bed>>},
    {"soil_erodability", 63, card<name_of<&O::soil_erodability_file>>},
    {"crop_management", 64, card<name_of<&O::crop_management_file>>},
    {"conservation_practice", 65, card<name_of<&O::conservation_practice_file>>},
    {"sand_map", 66, card<name_of<&O::sand_map_file>>},
    {"silt_map", 67, card<name_of<&O::silt_map_file>>},
    {"in_sed_loc", 68, card<name_of<&O::in_sed_loc_file>, set<&O::in_sed_loc>>},
    {"vol_sed_susp", 69, card<name_of<&O::vol_sed_susp_file>, set<&O::vol_sed_susp>>},
    {"max_sed_flux", 70, card<name_of<&O::max_sed_flux_file>, set<&O::max_sed_flux>>},
    {"net_sed_volume", 71, card<name_of<&O::net_sed_volume_file>, set<&O::net_sed_volume>>},
    {"outlet_sed_flux", 72, card<name_of<&O::outlet_sed_flux_file>>},
    {"outlet_sed_tss", 73, card<set<&O::outlet_sed_tss>, name_of<&O::outlet_sed_tss_file>>},
    {"out_tss_loc", 74, card<set<&O::out_tss_loc>, name_of<&O::out_tss_loc_file>>},
    {"out_sed_loc", 75, card<name_of<&O::out_sed_loc_file>>},
    {"sand_size", 76, card<number_of<&O::sand_size>>},
    {"silt_size", 77, card<number_of<&O::silt_size>>},
    {"clay_size", 78, card<number_of<&O::clay_size>>},
    {"water_temp", 79, card<number_of<&O::water_temp>>},
    {"sed_porosity", 80, card<number_of<&O::sed_porosity>>},
    {"adjust_elev", 81, card<name_of<&O::adjust_elev_file>, set<&O::adjust_elev>>},
    // Contaminants
    {"contam_map", 114, card<name_of<&O::contam_map_file>, set<&O::contam_map>>},
    {"chan_con_trans", 242, card<set<&O::chan_con_trans>>},
    {"chan_point_input", 243, card<name_of<&O::chan_point_input_file>>},
    {"chan_decay_coef", 244, card<number_of<&O::chan_decay_coef>>},
    {"chan_disp_coef", 245, card<number_of<&O::chan_disp_coef>>},
    {"init_chan_conc", 246, card<number_of<&O::init_chan_conc>>},
    {"ov_con_trans", 247, card<set<&O::ov_con_trans>>},
    {"all_contam_output", 248, card<set<&O::all_contam_output>>},
    {"ov_point_source", 249, card<name_of<&O::ov_point_source_file>, set<&O::ov_point_source>>},
    {"ov_con_map", 250, card<name_of<&O::ov_con_map_file>, set<&O::ov_con_map>>},
    {"ov_decay_coef", 251, card<number_of<&O::ov_decay_coef>>},
    {"ov_disp_coef", 252, card<number_of<&O::ov_disp_coef>>},
    {"ov_uptake_rate", 253, card<number_of<&O::ov_uptake_rate>>},
    {"kinetics_timestep_factor", 254, card<number_of<&O::kinetics_timestep_factor>>},
    {"soil_kinetics_timestep_factor", 255, card<number_of<&O::soil_kinetics_timestep_factor>>},
    {"ov_mass_load", 256, card<number_of<&O::ov_mass_load>>},
    {"soil_con_trans", 257, card<set<&O::soil_con_trans>>},
    {"soil_contam", 257, card<set<&O::soil_con_trans>>},
    {"soil_static_conc", 258, card<set<&O::soil_static_conc>>},
    {"soil_noflux", 259, card<set<&O::soil_noflux>>},
    {"sediment_contam", 260, card<set<&O::sediment_contam>>},
    {"sourcefile", 346, card<name_of<&O::sourcefile>, set<&O::sourcefile_flag>>},
    // Nutrients
    {"nutrients", 323, nutrients_card},
    {"total_ov_n", 398, card<set<&O::total_ov_n>, name_of<&O::total_ov_n_file>>},
    {"total_ov_p", 399, card<set<&O::total_ov_p>, name_of<&O::total_ov_p_file>>},
    {"total_chan_n", 400, card<set<&O::total_chan_n>, name_of<&O::total_chan_n_file>>},
    {"total_chan_kn", 401, card<set<&O::total_chan_kn>, name_of<&O::total_chan_kn_file>>},
    {"total_chan_p", 402, card<set<&O::total_chan_p>, name_of<&O::total_chan_p_file>>},
    {"chan_ph", 403, card<number_of<&O::chan_ph>>},
    {"soils_dlv_p", 404, card<set<&O::soils_dlv_p, 2>>},
    {"soils_dlv_c", 405, card<set<&O::soils_dlv_c, 2>>},
    {"soils_dlv_n", 406, card<set<&O::soils_dlv_n, 2>>},
    {"ntr_sum", 375, nullptr},
    // Calibration
    {"optimize", 83, card<set<&O::optimize>, name_of<&O::optimize_file>>},
    {"optimize_sed", 84, card<set<&O::optimize_sed>>},
    {"calib_comp_data", 392, calib_comp_data_card},
    {"calib_obs_data", 393, card<name_of<&O::calib_obs_data_file>>},
    {"calib_obj_func", 394, calib_obj_func_card},
    // Land-management framework and PURV
    {"yrm", 222, card<set<&O::yrm>>},
    {"purv", 223, card<name_of<&O::purv_file>, set<&O::purv>>},
    {"yrm_event_num", 224, yrm_event_num_card},
    {"purv_first", 225, card<set<&O::purv_first>>},
    {"moist_to_purv", 226, card<name_of<&O::moist_to_purv_file>, set<&O::moist_to_purv>>},
    {"ksat_to_purv", 227, card<name_of<&O::ksat_to_purv_file>, set<&O::ksat_to_purv>>},
    {"rough_to_purv", 228, card<name_of<&O::rough_to_purv_file>, set<&O::rough_to_purv>>},
    {"poros_to_purv", 229, card<name_of<&O::poros_to_purv_file>, set<&O::poros_to_purv>>},
    {"erosivity_to_purv", 230,
     card<name_of<&O::erosivity_to_purv_file>, set<&O::erosivity_to_purv>>},
    {"crop_fact_to_purv", 231,
     card<name_of<&O::crop_fact_to_purv_file>, set<&O::crop_fact_to_purv>>},
    {"net_erosion_to_purv", 232,
     card<name_of<&O::net_erosion_to_purv_file>, set<&O::net_erosion_to_purv>>},
    {"moist_from_purv", 233, card<name_of<&O::moist_from_purv_file>, set<&O::moist_from_purv>>},
    {"ksat_from_purv", 234, card<name_of<&O::ksat_from_purv_file>, set<&O::ksat_from_purv>>},
    {"rough_from_purv", 235, card<name_of<&O::rough_from_purv_file>, set<&O::rough_from_purv>>},
    {"erosivity_from_purv", 236,
     card<name_of<&O::erosivity_from_purv_file>, set<&O::erosivity_from_purv>>},
    {"crop_fact_from_purv", 237,
     card<name_of<&O::crop_fact_from_purv_file>, set<&O::crop_fact_from_purv>>},
    {"et_demand_from_purv", 238,
     card<name_of<&O::et_demand_from_purv_file>, set<&O::et_demand_from_purv>>},
    // LUMO water-quality model
    {"lumo_input", 322, card<name_of<&L::lumo_input_file>, set<&L::lumo_input>>},
    {"lumo_fluxes", 386, card<set<&L::lumo_fluxes>>},
    {"lumo_nodes_to_segs", 387, card<name_of<&L::lumo_nodes_to_segs_file>>},
    {"lumo_segment_map", 388, card<name_of<&L::lumo_segment_map_file>>},
    {"lumo_segment_fluxes", 389, card<name_of<&L::lumo_segment_fluxes_file>>},
    // XY boundary files
    {"xybdyoutput_pts", 456, xy_output_source_card<kXYOutputPoints>},
    {"xybdyoutput_mask", 457, xy_output_source_card<kXYOutputMask>},
    {"xybdyoutput_ovdep", 458, xy_output_file_card<&xy_output::SetOVOutputFile>},
    {"xybdyoutput_gwhead", 459, xy_output_file_card<&xy_output::SetGWOutputFile>},
    {"xybdyoutput_stflow", 460, xy_output_file_card<&xy_output::SetSTOutputFile>},
    {"xybdyinput_ovdep", 461, xy_input_card<&xy_input::readovts, 1>},
    {"xybdyinput_gwhead", 462, xy_input_card<&xy_input::readgwts, 0>},
    {"xybdyinput_stflow", 463, xy_input_card<&xy_input::readstts, 0>},
    {"xybdyinput_sttimeseries", 464, xy_input_card<&xy_input::readst_VESKAts, 0>},
    {"xybdyinput_gwheadinterp", 465, xy_input_card<&xy_input::readgwtsinterp, 0>},
    {"xybdyinput_ovdepthinterp", 466, xy_input_card<&xy_input::readovtsinterp, 1>},
    {"xybdyinput_ov_stage_interp", 467, xy_input_card<&xy_input::readovtsinterp, 2>},
    // TROF data file
    {"trof_file", 316, card<name_of<&O::trof_file_file>>},
    {"trof_base_grid", 317, card<name_of<&O::trof_base_grid_file>>},
    {"trof_base_stream", 318, card<name_of<&O::trof_base_stream_file>>},
    {"trof_compression", 319, card<integer_of<&O::trof_compression>>},
    {"trof_datasetgroup", 320, card<name_of<&O::trof_datasetgroup_file>>},
    // X-windows display and screen
    {"xwindows", 261, card<set<&O::xwindows>>},
    {"xrain", 262, card<set<&O::xrain>>},
    {"xgwrecharge", 263, card<set<&O::xgwrecharge>>},
    {"xdepth", 264, card<set<&O::xdepth>>},
    {"xinfdep", 265, card<set<&O::xinfdep>>},
    {"x_freq", 266, card<integer_of<&O::x_freq>>},
    {"xchan", 267, card<set<&O::xchan>>},
    {"xwin_width", 268, card<integer_of<&O::xwin_width>>},
    {"xwin_height", 269, card<integer_of<&O::xwin_height>>},
    {"xbig", 270, card<set<&O::xbig>>},
    {"xsurf", 271, card<set<&O::xsurf>>},
    {"stream_info", 321, card<set<&O::stream_info>>},
    // Nutrient families, species by species
    {"ov_init_no2", 325, overland_initial_card<0>},
    {"st_init_no2", 337, stream_initial_card<0>},
    {"out_ov_no2", 347, overland_output_card<0>},
    {"out_st_no2", 356, stream_output_card<0>},
    {"out_hyd_no2", 365, outlet_graph_card<0>},
    {"ov_init_no3", 326, overland_initial_card<1>},
    {"st_init_no3", 338, stream_initial_card<1>},
    {"out_ov_no3", 348, overland_output_card<1>},
    {"out_st_no3", 357, stream_output_card<1>},
    {"out_hyd_no3", 366, outlet_graph_card<1>},
    {"ov_init_nh4", 327, overland_initial_card<2>},
    {"st_init_nh4", 339, stream_initial_card<2>},
    {"out_ov_nh4", 349, overland_output_card<2>},
    {"out_st_nh4", 358, stream_output_card<2>},
    {"out_hyd_nh4", 367, outlet_graph_card<2>},
    {"ov_init_on", 328, overland_initial_card<3>},
    {"st_init_on", 340, stream_initial_card<3>},
    {"out_ov_on", 350, overland_output_card<3>},
    {"out_st_on", 359, stream_output_card<3>},
    {"out_hyd_on", 368, outlet_graph_card<3>},
    {"ov_init_op", 329, overland_initial_card<4>},
    {"st_init_op", 341, stream_initial_card<4>},
    {"out_ov_op", 351, overland_output_card<4>},
    {"out_st_op", 360, stream_output_card<4>},
    {"out_hyd_op", 369, outlet_graph_card<4>},
    {"ov_init_dp", 330, overland_initial_card<5>},
    {"st_init_dp", 342, stream_initial_card<5>},
    {"out_ov_dp", 352, overland_output_card<5>},
    {"out_st_dp", 361, stream_output_card<5>},
    {"out_hyd_dp", 370, outlet_graph_card<5>},
    {"ov_init_alg", 331, overland_initial_card<6>},
    {"st_init_alg", 343, stream_initial_card<6>},
    {"out_ov_alg", 353, overland_output_card<6>},
    {"out_st_alg", 362, stream_output_card<6>},
    {"out_hyd_alg", 371, outlet_graph_card<6>},
    {"ov_init_cbod", 332, overland_initial_card<7>},
    {"st_init_cbod", 344, stream_initial_card<7>},
    {"out_ov_cbod", 354, overland_output_card<7>},
    {"out_st_cbod", 363, stream_output_card<7>},
    {"out_hyd_cbod", 372, outlet_graph_card<7>},
    {"ov_init_do", 333, overland_initial_card<8>},
    {"st_init_do", 345, stream_initial_card<8>},
    {"out_ov_do", 355, overland_output_card<8>},
    {"out_st_do", 364, stream_output_card<8>},
    {"out_hyd_do", 373, outlet_graph_card<8>},
    // Aquatic environment and the further overland initial conditions
    {"aq_env", 324, aq_env_card},
    {"ov_doc_init", 334, overland_initial_card<9>},
    {"ov_doc_foc", 335, overland_initial_card<10>},
    {"ov_dispersion", 336, overland_initial_card<11>},
    // Nutrient properties
    {"no2_km", 413, nutrient_property_card<0>},
    {"no3_km", 414, nutrient_property_card<1>},
    {"nh4_km", 415, nutrient_property_card<2>},
    {"on_km", 416, nutrient_property_card<3>},
    {"op_km", 417, nutrient_property_card<4>},
    {"dp_km", 418, nutrient_property_card<5>},
    {"no2_koc", 407, nutrient_property_card<6>},
    {"no3_koc", 408, nutrient_property_card<7>},
    {"nh4_koc", 409, nutrient_property_card<8>},
    {"on_koc", 410, nutrient_property_card<9>},
    {"op_koc", 411, nutrient_property_card<10>},
    {"dp_koc", 412, nutrient_property_card<11>},
};

// Walks the whole table during compilation. effects_by_code uses each code as an array index
// without a test of its own, so this check has to hold for every row.
constexpr bool codes_in_range() {
  for (const card_row& row : kCardRows) {
    if (row.code < 0 || row.code >= project_card::kCardCodeCount) return false;
  }
  return true;
}
// A new row with a code outside the range stops the build here; kCardCodeCount then has to grow
// along with it.
static_assert(codes_in_range());

// The first row of a code gives its effect.
constexpr std::array<card_effect, project_card::kCardCodeCount> effects_by_code() {
  // The braces fill the array with null pointers, so a code that no row uses, such as 57, has no
  // effect. Rows with nullptr, such as lake, give the same result.
  std::array<card_effect, project_card::kCardCodeCount> effects{};
  // Goes from the last row to the first, so that for a shared code the upper row is written last
  // and stays. For code 274 the embankment row is stored first and the dike_map row then replaces
  // it.
  for (auto row = std::rbegin(kCardRows); row != std::rend(kCardRows); ++row) {
    effects[static_cast<size_t>(row->code)] = row->effect;
  }
  return effects;
}
// Worked out by the compiler, so the array is ready before any code runs and does not depend on
// the order in which static objects are built.
constexpr auto kEffectsByCode = effects_by_code();

}  // namespace

// The span refers to a table that lives as long as the program, so it may be kept. It includes
// rows without an effect and several keywords for one code. Some keywords contain capitals, such
// as ov_BMP, which matters to a comparison that regards case.
std::span<const card_row> project_card_rows() { return kCardRows; }

// Gives null for a code outside the range, for an unused code and for a card known by keyword but
// without an effect. A caller must test the result before calling it and cannot tell these cases
// apart.
card_effect project_card_effect(int64_t code) {
  // Has to come before the cast below, which would turn a negative code into a very large index.
  if (code < 0 || code >= project_card::kCardCodeCount) return nullptr;
  return kEffectsByCode[static_cast<size_t>(code)];
}
