/*
 * Parses the keyword cards that a transport module declares out of the project file, and sizes the
 * zero-filled arrays of its constituent records. The cards sit in a linked list that must be
 * filled before readAll runs, because only listed names are looked for, and each card not yet
 * found makes its own pass over the file. Results are then fetched by name through getprjcard.
 * pelqa tests a single flag card in checkIfRunning, while init declares and reads the larger set
 * into the same list.
 */
#include "transport_module.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "g_file.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

struct card_decl {
  const char* name;
  PRJCARD_TYPE type;
};

// The type picks the member that readFromPrjFile fills, so a value has to be taken from the
// matching one: real_value or text_value here. A flag card carries no value and reports only
// through found.
constexpr card_decl kNutrientCards[] = {
    {"aq_env", PRJCARD_TEXT},         {"out_ov_no2", PRJCARD_TEXT},
    {"out_ov_no3", PRJCARD_TEXT},     {"out_ov_nh4", PRJCARD_TEXT},
    {"out_ov_on", PRJCARD_TEXT},      {"out_ov_op", PRJCARD_TEXT},
    {"out_ov_dp", PRJCARD_TEXT},      {"out_ov_alg", PRJCARD_TEXT},
    {"out_ov_cbod", PRJCARD_TEXT},    {"out_ov_do", PRJCARD_TEXT},
    {"chan_ph", PRJCARD_REAL},        {"water_temp", PRJCARD_REAL},
    {"mapping_table", PRJCARD_TEXT},  {"st_mapping_table", PRJCARD_TEXT},
    {"soil_static_conc", PRJCARD_FLAG}, {"soil_noflux", PRJCARD_FLAG},
    {"soils_dlv_p", PRJCARD_FLAG},    {"soils_dlv_n", PRJCARD_FLAG},
    {"soils_dlv_c", PRJCARD_FLAG},    {"no2_koc", PRJCARD_REAL},
    {"no2_km", PRJCARD_REAL},         {"no3_koc", PRJCARD_REAL},
    {"no3_km", PRJCARD_REAL},         {"nh4_koc", PRJCARD_REAL},
    {"nh4_km", PRJCARD_REAL},         {"on_koc", PRJCARD_REAL},
    {"on_km", PRJCARD_REAL},          {"op_koc", PRJCARD_REAL},
    {"op_km", PRJCARD_REAL},          {"dp_koc", PRJCARD_REAL},
    {"dp_km", PRJCARD_REAL},          {"ntr_sum", PRJCARD_TEXT},
    {"total_ov_n", PRJCARD_TEXT},     {"total_ov_p", PRJCARD_TEXT},
    {"total_chan_n", PRJCARD_TEXT},   {"total_chan_p", PRJCARD_TEXT},
};

}  // namespace

// ---- project cards ---------------------------------------------------------------------------

prjcard::prjcard(const char* card_name, PRJCARD_TYPE card_type) : type(card_type) {
  copy_module_text(name, card_name, kNameSize);
}

// Compares the first token of each line with the card name, ignoring case. The token readers take
// what they read off the front of the buffer, so the value is what remains. A card already found
// keeps its value and returns 1 without reading a line, which lets readAll run again after more
// cards are added.
int64_t prjcard::readFromPrjFile(gFILE& file, replace_io* rio) {
  FILE* stream = file;
  if (stream != nullptr) std::rewind(stream);
  std::vector<char> line(kLineLength);
  char token[kTokenLength] = {};
  while (found != 1) {
    // get_eof_status is also true for a handle with no stream, so a project file that did not open
    // ends here as a card not found.
    if (get_eof_status(file) || !rio->GetLine(line.data(), file)) return 0;
    if (!daReadString(line.data(), token) || !cmp(token, name, false)) continue;
    switch (type) {
      case PRJCARD_INT:
        daReadInt(line.data(), int_value);
        break;
      case PRJCARD_REAL:
        daReadDouble(line.data(), real_value);
        break;
      case PRJCARD_TEXT: {
        // Text is the whole rest of the line, inner blanks included, without its leading blanks
        // and tabs; anything past 503 characters is cut.
        const char* rest = line.data();
        while (*rest == ' ' || *rest == '\t') ++rest;
        copy_module_text(text_value, rest, kTextSize);
        break;
      }
      case PRJCARD_FLAG:
        break;
    }
    found = 1;
  }
  return 1;
}

prjcardlist::~prjcardlist() {
  while (first != nullptr) {
    prjcard* next = first->next;
    delete first;
    first = next;
  }
}

void prjcardlist::addcard(const char* name, PRJCARD_TYPE type) {
  auto* card = new prjcard(name, type);
  // Goes in at the front, so the list runs in reverse order of declaration and getprjcard returns
  // the latest of two cards that share a name.
  card->next = first;
  first = card;
}

prjcard* prjcardlist::getprjcard(const char* name) const {
  for (prjcard* c = first; c != nullptr; c = c->next) {
    if (cmp(c->name, name, false)) return c;
  }
  return nullptr;
}

void prjcardlist::readAll(gFILE& file, replace_io* rio) {
  for (prjcard* c = first; c != nullptr; c = c->next) c->readFromPrjFile(file, rio);
}

// ---- constituent records ---------------------------------------------------------------------

void generic_onelayer_constituent::init(const char* text, long cells, long second) {
  copy_module_text(name, text, kNameSize);
  cell_count = cells;
  second_count = second;
  // add_cells extends an array by the given count rather than setting its size, so init belongs on
  // a fresh record.
  for (auto& a : cell_values) a.add_cells(cells, 0.0);
  cell_series.add_arrays(cells, 0.0, second);
}

void generic_multilayer_constituent::init(const char* text, long cells, long second,
                                          long layers) {
  copy_module_text(name, text, kNameSize);
  cell_count = cells;
  second_count = second;
  layer_count = layers;
  for (auto& a : layer_values) a.add_arrays(layers, 0.0, cells);
  layer_series.add_arrays(layers, 0.0, cells, second);
}

// ---- modules ---------------------------------------------------------------------------------

void transport_module_template::init(const char* project_file, const char*, const char*,
                                     replace_io* rio, err_struct*) {
  // Declaring comes before reading because readAll visits only cards already in the list. The
  // mapping-table hooks run last, when the card values are there for them.
  addPrjCards();
  gFILE file(rio);
  file.open(project_file, "r");
  readPrjCards(file, rio);
  file.close();
  addMtableRecords();
  readMtableRecords();
}

void transport_module_template::readPrjCards(gFILE& file, replace_io* rio) {
  cards.readAll(file, rio);
}

bool pelqa::checkIfRunning(const char* project_file) {
  // The flag card stays in the module's list, so a later init visits it again but keeps the result
  // if it was found here.
  cards.addcard("nutrients", PRJCARD_FLAG);
  gFILE file(rio_);
  file.open(project_file, "r");
  readPrjCards(file, rio_);
  file.close();
  const prjcard* card = cards.getprjcard("nutrients");
  return card != nullptr && card->found == 1;
}

void pelqa::addPrjCards() {
  for (const card_decl& c : kNutrientCards) cards.addcard(c.name, c.type);
}
