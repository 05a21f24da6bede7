/*
 * Reads a channel input file of keyword cards and builds the model's network of links and nodes
 * from it. The file is gone through several times: a header pass and a counting pass size the
 * arrays, later passes rewind and fill them, and break-point cross sections become tables in a
 * pass of their own. chan_reader carries the counts, the current link and node and the line buffer
 * between passes, so the calls in run() have to keep their order. The results go into
 * main_var_struct and chan_input_result, and input that fails a check is thrown as an error.
 */
#include "channel_input.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "allocators.h"
#include "breakpoint_tables.h"
#include "c_format.h"
#include "card_line.h"
#include "channel_lake_input.h"
#include "elevation_series.h"
#include "err_struct.h"
#include "g_file.h"
#include "link_type.h"
#include "model_state.h"
#include "replace_io.h"
#include "time_series.h"
#include "token_readers.h"

namespace {

// Codes for the card words, used as switch labels in the passes. The jumps to 50, 52 and 58 leave
// 49, 51 and 57 unused, and the members after each jump count on from it. A new member has to keep
// its value distinct, or two cards would run into the same case.
enum card : int {
  kAlpha = 1,
  kBeta,
  kTheta,
  kDx,
  kLinks,
  kMaxNodes,
  kConnect,
  kLink,
  kNodes,
  kTrapezoid,
  kTrapSub,
  kTrapErode,
  kTrapSubErode,
  kBreakpoint,
  kBreakErode,
  kBreakSub,
  kBreakSubErode,
  kErode,
  kSubsurface,
  kLake,
  kMLake,
  kStructure,
  kStructType,
  kManningsN,
  kMaxErosion,
  kBedConductivity,
  kBedThickness,
  kDispersion,
  kDecay,
  kNumOutlets,
  kStatic,
  kNumRate,
  kNode,
  kElev,
  kXsec,
  kBottomWidth,
  kBankfullDepth,
  kSideSlope,
  kX1,
  kXY,
  kNPairs,
  kStreamCells,
  kCellIJ,
  kNumNodes,
  kLinkNode,
  kNumStructs,
  kUpInvert,
  kDownInvert,
  kInletDisch = 50,
  kRevDisch = 52,
  kSlope,
  kLength,
  kWidth,
  kHeight,
  kDiameter = 58,
  kRoughCoeff,
  kAValue,
  kBValue,
  kMinWse,
  kInitWse,
  kMaxWse,
  kNumPts,
  kCrestLength,
  kCrestLowElev,
  kCrestLowLoc,
  kDischFwd,
  kDischRev,
  kSteepSlope,
  kShallowSlope,
  kPointSource,
  kNumInterp,
  kPumpTo,
  kOverbank,
  kBackwater,
  kOther
};

// Several spellings may share one code, and the passes see only the code: "k_river" and
// "gw_bed_conductivity" both arrive as kBedConductivity. The words of the grid-stream file stand
// in the same table, because grid_stream() classifies its lines through caGetChannelCard as well.
constexpr card_keyword kChannelCards[] = {
    {"alpha", kAlpha},
    {"beta", kBeta},
    {"theta", kTheta},
    {"dx", kDx},
    {"links", kLinks},
    {"maxnodes", kMaxNodes},
    {"connect", kConnect},
    {"link", kLink},
    {"nodes", kNodes},
    {"trapezoid", kTrapezoid},
    {"trapezoid_subsurface", kTrapSub},
    {"subsurface_trapezoid", kTrapSub},
    {"trap_erode", kTrapErode},
    {"trapezoid_erode", kTrapErode},
    {"trapezoid_subsurface_erode", kTrapSubErode},
    {"trapezoid_erode_subsurface", kTrapSubErode},
    {"subsurface_trap_erode", kTrapSubErode},
    {"breakpoint", kBreakpoint},
    {"break_erode", kBreakErode},
    {"breakpoint_erode", kBreakErode},
    {"subsurface_breakpoint", kBreakSub},
    {"breakpoint_subsurface", kBreakSub},
    {"breakpoint_subsurface_erode", kBreakSubErode},
    {"breakpoint_erode_subsurface", kBreakSubErode},
    {"erodible", kErode},
    {"erode", kErode},
    {"subsurface", kSubsurface},
    {"lake", kLake},
    {"mlake", kMLake},
    {"structure", kStructure},
    {"structtype", kStructType},
    {"mannings_n", kManningsN},
    {"max_erosion", kMaxErosion},
    {"gw_bed_conductivity", kBedConductivity},
    {"k_river", kBedConductivity},
    {"gw_bed_thickness", kBedThickness},
    {"m_river", kBedThickness},
    {"dispersion_coeff", kDispersion},
    {"decay_coeff", kDecay},
    {"num_outlets", kNumOutlets},
    {"static", kStatic},
    {"numrate", kNumRate},
    {"node", kNode},
    {"elev", kElev},
    {"xsec", kXsec},
    {"bottom_width", kBottomWidth},
    {"bankfull_depth", kBankfullDepth},
    {"side_slope", kSideSlope},
    {"x1", kX1},
    {"x_y", kXY},
    {"npairs", kNPairs},
    {"streamcells", kStreamCells},
    {"cellij", kCellIJ},
    {"numnodes", kNumNodes},
    {"linknode", kLinkNode},
    {"numstructs", kNumStructs},
    {"upinvert", kUpInvert},
    {"downinvert", kDownInvert},
    {"inlet_disch_coeff", kInletDisch},
    {"rev_flow_disch_coeff", kRevDisch},
    {"slope", kSlope},
    {"length", kLength},
    {"width", kWidth},
    {"height", kHeight},
    {"diameter", kDiameter},
    {"rough_coeff", kRoughCoeff},
    {"a_value", kAValue},
    {"b_value", kBValue},
    {"minwse", kMinWse},
    {"initwse", kInitWse},
    {"maxwse", kMaxWse},
    {"numpts", kNumPts},
    {"crest_length", kCrestLength},
    {"crest_low_elev", kCrestLowElev},
    {"crest_low_loc", kCrestLowLoc},
    {"discharge_coeff_forward", kDischFwd},
    {"discharge_coeff_reverse", kDischRev},
    {"steep_slope", kSteepSlope},
    {"shallow_slope", kShallowSlope},
    {"pointsource", kPointSource},
    {"num_interp", kNumInterp},
    {"pumpto", kPumpTo},
    {"overbank", kOverbank},
    {"backwater", kBackwater},
};

// The structure kinds of STRUCTTYPE, in the order their words are tried.
constexpr const char* kStructKinds[] = {
    "weir",         "sag_weir",     "round_culvert",     "oval_culvert",
    "rect_culvert", "rating_curve", "scheduled_release", "rule_curve"};

// Lower-cases the word and compares it by prefix, so "WEIR" and "weir_2" both give 1. The result
// is the 1-based place in kStructKinds, with 0 for an unknown word. Pass 3 stores this number as
// the element's kind, so the order of the array has to agree with the kStruct constants it is
// compared with, and the bound 8 with the array's length.
long struct_kind(const char* word) {
  std::string lower(word);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (long k = 0; k < 8; ++k) {
    if (lower.rfind(kStructKinds[k], 0) == 0) return k + 1;
  }
  return 0;
}

// Common exit for format errors: throws an err_struct by value with code 400, so callers need no
// return value to test.
[[noreturn]] void fail(const std::string& text) {
  err_struct err;
  err.code = 400;
  err.message << text;
  throw err;
}

// State of one reading run. The model, options and result are held by reference and the series and
// reader objects by plain pointer, so they must outlive the object, which frees none of them.
// Links and nodes are numbered from 1 throughout, and 0 in link_ or node_ means that no such card
// has been met yet.
class chan_reader {
 public:
  chan_reader(gFILE& file, main_var_struct& mv, const chan_input_options& opt,
              chan_input_result& res, elevseries* es, timeseries* ts, replace_io* rio)
      : file_(file),
        mv_(mv),
        opt_(opt),
        res_(res),
        es_(es),
        ts_(ts),
        rio_(rio),
        line_(kLineLength) {}

  void run();

 private:
  // Loads the next line into line_ and classifies it. The value readers then work on that same
  // buffer, so a card's values must be taken before the next call overwrites them. False means
  // that no further line could be read.
  bool next(int& code) {
    if (!rio_->GetLine(line_.data(), file_)) return false;
    ++line_number_;
    code = caGetChannelCard(line_.data());
    return true;
  }
  void rewind() {
    std::rewind(static_cast<FILE*>(file_));
    line_number_ = 0;
  }
  char* values() { return line_.data(); }
  // Repeated calls deliver the successive values of the card, so the order of calls is the order
  // of the columns. For X_Y the first call gives lnx and the second lny.
  double number() {
    double v = 0.0;
    daReadDouble(values(), v);
    return v;
  }
  long integer() {
    int64_t v = 0;
    daReadLong(values(), v);
    return v;
  }
  std::string where(const char* card) const {
    return c_format<const char*, long, const char*>("file %s, line %ld, card %s", file_.name(),
                                                    line_number_, card);
  }
  [[noreturn]] void refuse(const char* card, const std::string& what) const {
    fail("Error in the channel input " + where(card) + ": " + what + "\n");
  }
  // Guards the index before it is stored, so later code can use link_ as a subscript without
  // testing it again. With 3 links, 0 and 4 are both refused.
  void set_link(long k) {
    if (k < 1 || k > links_) {
      refuse("LINK", c_format<long, long>("link %ld lies outside links 1 to %ld", k, links_));
    }
    link_ = k;
  }
  void set_node(long j) {
    if (j < 1 || j > maxnodes_) {
      refuse("NODE", c_format<long, long>("node %ld lies outside nodes 1 to %ld", j, maxnodes_));
    }
    node_ = j;
  }
  // Subscript for cards that belong to a node. It turns the "no NODE card yet" state into an error
  // naming the card, instead of letting the value land in row 0.
  long node_for(const char* card) const {
    if (node_ == 0) refuse(card, "the card comes before any NODE card");
    return node_;
  }

  void header();
  void pass1();
  void checks_after_pass1();
  void print_summary() const;
  void pass2();
  void allocate_node_arrays();
  void pass3();
  void bed_and_sections();
  void pass4();
  void computational_nodes();
  void grid_stream();

  gFILE& file_;
  main_var_struct& mv_;
  const chan_input_options& opt_;
  chan_input_result& res_;
  elevseries* es_;
  timeseries* ts_;
  replace_io* rio_;
  std::vector<char> line_;
  long line_number_ = 0;
  long links_ = 0;
  long maxnodes_ = 0;
  // One more than the number of links and nodes, so that the highest 1-based number is still a
  // valid subscript.
  long link_dim_ = 0;
  long node_dim_ = 0;
  long link_ = 0;
  long node_ = 0;
  // Pass-1 counts.
  long connect_cards_ = 0, max_upstream_ = 0, trap_links_ = 0, trap_sub_ = 0, trap_erode_ = 0;
  long bp_links_ = 0, bp_sub_ = 0, bp_erode_ = 0, lakes_ = 0, structure_links_ = 0;
  long elements_ = 0, numstructs_total_ = 0, pointsources_ = 0, pumps_ = 0, gw_links_ = 0;
  long max_numrate_ = 0, max_numpts_ = 0, max_xsec_ = 0, tables_ = 0;
  // Indexed by link and filled in passes 1 and 2. These are working copies that bed_and_sections()
  // and pass 4 turn into the model's arrays; they go away with the reader.
  std::vector<double> roughness_, max_erosion_, bed_k_, bed_m_;
  std::vector<long> num_xsec_, first_, last_;
  std::vector<char> xsec_mark_;  // [node * link_dim + link]: node carries XSEC
};

// Takes the five header cards in whatever order they come, checks the two sizes and allocates the
// arrays that are indexed by link alone, plus table_num. Pass 1 writes to these arrays, so nothing
// else can run before it.
void chan_reader::header() {
  // A header card given twice takes the place of another, which then keeps the caller's value.
  links_ = static_cast<long>(mv_.links);
  maxnodes_ = static_cast<long>(mv_.maxnodes);
  int seen = 0;
  // The count goes up for the five header words only. Another card met before the fifth is passed
  // over, and since pass 1 goes on from this file position, its counts miss that card, while a
  // later pass that rewinds can still come across it.
  while (seen < 5) {
    int code = 0;
    if (!next(code)) {
      err_struct err;
      err.code = 200;
      err.fatal = 1;
      err.set_file_name(file_.name());
      throw err;
    }
    switch (code) {
      case kAlpha:
        res_.alpha = number();
        break;
      case kBeta:
        res_.beta = number();
        break;
      case kTheta:
        res_.theta = number();
        break;
      case kLinks:
        links_ = integer();
        break;
      case kMaxNodes:
        maxnodes_ = integer();
        break;
      default:
        continue;
    }
    ++seen;
  }
  if (links_ < 1 || maxnodes_ < 1) {
    fail(c_format<const char*, long, long>(
        "Error in the channel input file %s: LINKS %ld and MAXNODES %ld must both be at least 1.\n",
        file_.name(), links_, maxnodes_));
  }
  link_dim_ = links_ + 1;
  node_dim_ = maxnodes_ + 1;
  mv_.links = links_;
  mv_.maxnodes = maxnodes_;
  l_alloc(&mv_.ltype, link_dim_, "ltype");
  l_alloc(&mv_.ldex, link_dim_, "ldex");
  l_alloc(&mv_.ndep, link_dim_, "ndep");
  d_alloc(&mv_.strick, link_dim_, "strick");
  l_alloc(&mv_.dslink, link_dim_, "dslink");
  l_alloc(&mv_.nx, link_dim_, "nx");
  l_alloc(&mv_.nx1, link_dim_, "nx1");
  l_alloc(&mv_.og_nx1, link_dim_, "og_nx1");
  d_alloc(&mv_.chan_dx, link_dim_, "chan_dx");
  l2_alloc(node_dim_, link_dim_, &mv_.table_num, "table_num");
  l_alloc(&mv_.bplink, link_dim_, "bplink");
  // Sized one beyond link_dim_: 3 links give link_dim_ 4 and vectors of 5 entries, of which 1 to 3
  // belong to links.
  for (auto* v : {&roughness_, &max_erosion_, &bed_k_, &bed_m_}) v->assign(link_dim_ + 1, 0.0);
  for (auto* v : {&num_xsec_, &first_, &last_}) v->assign(link_dim_ + 1, 0);
}

// Counts what later passes must have room for and sets the link types; most values are left for
// the later passes. It continues behind the header without a rewind. Several cases test the type
// of the current link, so a link's type card has to stand before its ERODE, SUBSURFACE and NPAIRS
// cards.
void chan_reader::pass1() {
  int code = 0;
  while (next(code)) {
    long* ltype = mv_.ltype;
    // Assigns the whole type word, so attributes given earlier for the link are replaced. The
    // codes run in step: 4 is a plain trapezoid and 8 a plain break-point link, 1 more means
    // subsurface, 2 more erodible and 3 more both, as in 7 and 11.
    auto set_type = [&](long word) {
      ltype[link_] = word;
      mv_.ldex[link_] = link_;
      if (is_trapezoid(word)) {
        ++trap_links_;
        if (is_subsurface(word)) ++trap_sub_;
        if (is_erodible(word)) ++trap_erode_;
      } else if (is_breakpoint(word)) {
        ++bp_links_;
        if (is_subsurface(word)) ++bp_sub_;
        // Numbers the erodible break-point links 1, 2, 3 and so on, without gaps. Pass 4 allocates
        // xbp_lnn and ybp_lnn by that count, so the arrays need no room for other links.
        if (is_erodible(word)) mv_.bplink[link_] = ++bp_erode_;
      }
    };
    switch (code) {
      case kDx:
        mv_.chan_dx[link_] = number();
        break;
      case kLink:
        set_link(integer());
        break;
      case kConnect: {
        ++connect_cards_;
        // The link and its downstream link are read only to get past them to the third value, the
        // number of upstream links. "CONNECT 3 5 2 1 2" therefore raises the maximum to at least
        // 2, which later fixes the row length of uslinks.
        integer();
        integer();
        max_upstream_ = std::max(max_upstream_, integer());
        break;
      }
      case kNodes: {
        const long n = integer();
        if (n > maxnodes_) {
          refuse("NODES", c_format<long, long>("%ld nodes exceed MAXNODES %ld", n, maxnodes_));
        }
        mv_.nx1[link_] = n;
        // Computational nodes lie between the defining nodes of a stream link, so 2 of those leave
        // just 1. This is reported through main_err and not thrown.
        if (n <= 2) {
          err_struct warning;
          warning.code = 301;
          warning.message << "WARNING: When reading the channel input file, link " << link_
                          << "\n    The number of channel defining end nodes in the link is "
                             "less than 3 \n    Which results only 1 computational node in this "
                             "link.\n    Consider increasing the number of end nodes to at least "
                             "3 \n\tor removing this link \n";
          main_err(&warning);
        }
        break;
      }
      case kTrapezoid:
        set_type(4);
        break;
      case kTrapSub:
        set_type(5);
        break;
      case kTrapErode:
        set_type(6);
        break;
      case kTrapSubErode:
        set_type(7);
        break;
      case kBreakpoint:
        set_type(8);
        break;
      case kBreakSub:
        set_type(9);
        break;
      case kBreakErode:
        set_type(10);
        break;
      case kBreakSubErode:
        set_type(11);
        break;
      case kErode:
        // The test keeps a repeated ERODE card, or one on a link whose type already includes it,
        // from being counted twice. A second count would also give the link a new bplink number.
        if (!is_erodible(ltype[link_])) {
          ltype[link_] |= kLinkErodible;
          if (is_trapezoid(ltype[link_])) ++trap_erode_;
          if (is_breakpoint(ltype[link_])) mv_.bplink[link_] = ++bp_erode_;
        }
        break;
      case kSubsurface:
        // Same guard as for ERODE: the subsurface counts are later compared with the number of
        // conductivity cards, so a link may enter them once only.
        if (!is_subsurface(ltype[link_])) {
          ltype[link_] |= kLinkSubsurface;
          if (is_trapezoid(ltype[link_])) ++trap_sub_;
          if (is_breakpoint(ltype[link_])) ++bp_sub_;
        }
        break;
      case kLake:
        ltype[link_] = kLinkLake;
        // For lakes ldex is a running lake number, whereas trapezoid, break-point and structure
        // links store their own link number there. If links 2 and 5 are lakes, ldex becomes 1 and
        // 2.
        mv_.ldex[link_] = ++lakes_;
        res_.lake_flag = 1;
        break;
      case kMLake:
        res_.lake_loss_flag = 1;
        break;
      case kStructure:
        // Its discharge is kept in nodes 1 and 2.
        if (maxnodes_ < 2) refuse("STRUCTURE", "a structure link needs MAXNODES of at least 2");
        ltype[link_] = kLinkStructure;
        mv_.ldex[link_] = link_;
        mv_.nx1[link_] = 2;
        ++structure_links_;
        break;
      case kStructType: {
        char word[kTokenLength] = {};
        daReadString(values(), word);
        // Unknown words are refused while counting, before an element array is sized from the
        // count.
        if (struct_kind(word) == 0) {
          refuse("STRUCTTYPE", std::string("unknown structure kind ") + word);
        }
        ++elements_;
        break;
      }
      case kManningsN: {
        const double n = number();
        // bed_and_sections() divides by this value, so a zero or negative roughness has to stop
        // the run here.
        if (n < 1e-8) {
          fail(
              c_format<long>("Error encountered when reading the channel input file, link %ld\n"
                             "    Manning's Roughness is 0.000\n",
                             link_));
        }
        roughness_[link_] = n;
        break;
      }
      case kBedConductivity:
        bed_k_[link_] = number();
        // Counts cards, not links. The total is held against the number of subsurface links after
        // this pass and also decides whether the bed arrays are allocated.
        ++gw_links_;
        break;
      case kBedThickness:
        bed_m_[link_] = number();
        break;
      case kNumRate:
        max_numrate_ = std::max(max_numrate_, integer());
        break;
      case kNumPts:
        max_numpts_ = std::max(max_numpts_, integer());
        break;
      case kNumInterp:
        res_.maxhts = std::max(res_.maxhts, integer());
        break;
      case kNPairs: {
        const long n = integer();
        // Fewer than 3 pairs are refused. The largest number seen becomes the row length for the x
        // and y values in pass 4, and the section count of the link tells that pass when the link
        // is complete.
        if (n < 3) {
          fail(
              c_format<long>("Error encountered when reading the channel input file, link %ld\n"
                             " Number of break point cross section pairs is less than 3\n",
                             link_));
        }
        res_.maxpairs = std::max(res_.maxpairs, n);
        if (is_breakpoint(ltype[link_])) ++num_xsec_[link_];
        break;
      }
      case kNumStructs:
        numstructs_total_ += integer();
        break;
      case kPointSource:
        ++pointsources_;
        break;
      case kPumpTo:
        ++pumps_;
        break;
      case kOverbank:
        ltype[link_] += kLinkOverbank;
        res_.overbank_flag = 1;
        break;
      case kBackwater:
        ltype[link_] += kLinkBackwater;
        break;
      default:
        break;
    }
  }
}

void chan_reader::print_summary() const {
  std::printf("\n\nChannel input data:\n");
  c_printf<long>("  max. number of u.s. dependencies:      %ld\n", max_upstream_);
  c_printf<long>("  number of trapezoidal links:           %ld\n", trap_links_);
  c_printf<long>("    num w/ subsurface attribute:           %ld\n", trap_sub_);
  c_printf<long>("    num w/ erodible attribute:             %ld\n", trap_erode_);
  c_printf<long>("  number of breakpoint links:            %ld\n", bp_links_);
  c_printf<long>("    num w/ subsurface attribute:           %ld\n", bp_sub_);
  c_printf<long>("    num w/ erodible attribute:             %ld\n", bp_erode_);
  c_printf<long>("    max number of xsec in any bp link:     %ld\n", max_xsec_);
  c_printf<long>("    max number of xsec pairs:              %ld\n", res_.maxpairs);
  c_printf<long>("  number of lake links:                  %ld\n", lakes_);
  c_printf<long>("  number of hydraulic structure links:   %ld\n", structure_links_);
  c_printf<long>("    total no. of hydr. structure elements: %ld\n", elements_);
  c_printf<long>("  number of groundwater links:           %ld\n", gw_links_);
}

// Compares the totals of pass 1 with each other and allocates the structure arrays. It has to come
// before pass 3, which indexes hydr_elements by a running number and trusts the counts to give its
// upper bound.
void chan_reader::checks_after_pass1() {
  if (numstructs_total_ != elements_) {
    fail(c_format<long, long>(
        "\nThe sum of NUMSTRUCTS arguments is %ld while the total number\nof hydraulic structure "
        "element cards (e.g. WEIR, ROUND_CULVERT,\netc.) is %ld. This inconstency is "
        "intolerable.  Check your channel\ninput file.\n",
        numstructs_total_, elements_));
  }
  // The arrays are created with new and handed to the model. The extra entry makes room for
  // numbering from 1, so elements_ = 4 gives slots 0 to 4 with slot 0 unused by the elements.
  if (structure_links_ > 0) mv_.strels = new strel[link_dim_ + 1];
  if (elements_ > 0) {
    if (mv_.strels == nullptr) {
      refuse("STRUCTTYPE", "structure elements are given but no link is a STRUCTURE link");
    }
    mv_.hydr_elements = new hydr_element[elements_ + 1];
  }
  mv_.hydr_element_count = elements_;
  for (long k = 1; k <= links_; ++k) {
    if (is_breakpoint(mv_.ltype[k])) max_xsec_ = std::max(max_xsec_, num_xsec_[k]);
  }
  if (opt_.quiet == 0 && opt_.super_quiet != 1) {
    if (mv_.process_id == 0) print_summary();
    // Each subsurface link needs one conductivity card: two trapezoidal links and one break-point
    // link with that attribute call for 3. The comparison stands under the quiet switches together
    // with the summary, but unlike the summary it is made by every process.
    if (trap_sub_ + bp_sub_ != gw_links_) {
      fail(
          " ===> Error: the number of specified subsurface links does not match the number of "
          "subsurface \nparameters. Check your subsurface links to ensure that they specify the "
          "bed concuctivity and thickness\n");
    }
  }
  if (max_upstream_ > 20) {
    err_struct warning;
    warning.code = 301;
    warning.message << "Warning:  Maximum number of upstream dependencies is very high\nin the "
                       "read_chan_input subroutine was equal to "
                    << max_upstream_ << ", which is, frankly, a lot\n";
    main_err(&warning);
  }
  // Pass 3 reads exactly links_ CONNECT cards before it turns to the rest, so the two numbers must
  // agree for each link to get its own.
  if (links_ != connect_cards_) {
    fail(c_format<long, long>(
        "Your channel input file contains %ld links, and %ld CONNECT cards\nThese two numbers "
        "must be equal.  Therefore, you have a major problem with your channel input file.\n",
        links_, connect_cards_));
  }
}

// Finds out between which nodes each break-point link has cross sections, and from that how many
// tables are needed. When no link has more than one section, the file is not read again and
// table_num is left alone.
void chan_reader::pass2() {
  rewind();
  bool several = false;
  for (long k = 1; k <= links_; ++k)
    several = several || (is_breakpoint(mv_.ltype[k]) && num_xsec_[k] > 1);
  for (long k = 1; k <= links_; ++k) first_[k] = last_[k] = 1;
  if (several) {
    for (long k = 1; k <= links_; ++k) {
      // Clears the marks before the scan, since the loop further down adds them up. A 1 then
      // stands for a node that carries an NPAIRS card.
      for (long i = 1; i <= std::min(mv_.nx1[k], maxnodes_); ++i) mv_.table_num[i][k] = 0;
    }
    link_ = node_ = 0;
    int code = 0;
    while (next(code)) {
      if (code == kLink) set_link(integer());
      if (code == kNode) set_node(integer());
      if (code == kNPairs && link_ > 0) mv_.table_num[node_for("NPAIRS")][link_] = 1;
    }
  }
  for (long k = 1; k <= links_; ++k) {
    if (!is_breakpoint(mv_.ltype[k])) continue;
    // A single section serves the whole link, so one table is enough and first and last stay at 1.
    if (!several || num_xsec_[k] <= 1) {
      ++tables_;
      continue;
    }
    // Walks up the nodes adding marks until all sections of the link are found. With sections at
    // nodes 2 and 5 the sum reaches 2 at node 5, which gives first 2 and last 5.
    long sum = 0;
    first_[k] = 0;
    for (long i = 1; i <= maxnodes_; ++i) {
      if (mv_.table_num[i][k] == 1 && first_[k] == 0) first_[k] = i;
      sum += mv_.table_num[i][k];
      if (sum == num_xsec_[k]) {
        last_[k] = i;
        break;
      }
    }
    // Two sections at one node leave the sum short: the link's table count would be wrong.
    if (sum != num_xsec_[k]) {
      fail(c_format<const char*, long, long, long>(
          "Error in the channel input file %s, link %ld: %ld NPAIRS cards stand at only %ld "
          "nodes; a node takes at most one cross section.\n",
          file_.name(), k, num_xsec_[k], sum));
    }
    // An erodible link gets a table for each defining node. Another link needs them only from its
    // first to its last section: nodes 2 and 5 make 5 - 2 + 1 = 4 tables, the two between them
    // included.
    tables_ += is_erodible(mv_.ltype[k]) ? mv_.nx1[k] : last_[k] - first_[k] + 1;
  }
  // Provisional value. It stays as it is when there are no break-point links; otherwise pass 4
  // replaces it with a larger slot count.
  mv_.ntables = tables_;
}

// Allocates the arrays by node and link, which needs the upstream maximum and the card counts of
// pass 1. Tables for beds, point sources and pumps are created on demand, so a null pointer later
// tells that none were counted.
void chan_reader::allocate_node_arrays() {
  l2_alloc(link_dim_, max_upstream_ + 1, &mv_.uslinks, "uslinks");
  for (double*** t :
       {&mv_.yp, &mv_.qp, &mv_.Fr, &mv_.qp_vol, &mv_.qp_vol_sed, &mv_.bottom, &mv_.bankfull_dep,
        &mv_.bel, &mv_.lnx, &mv_.lny, &mv_.sslope, &mv_.sslope2, &mv_.max_eros}) {
    d2_alloc(node_dim_, link_dim_, t, "channel node array");
  }
  // A flat table with a row length of link_dim_ + 1. With 3 links the row length is 5, and node 2
  // of link 3 is found at 2 * 5 + 3 = 13. Pass 3 and bed_and_sections() must use the same formula.
  xsec_mark_.assign(static_cast<size_t>((node_dim_ + 1) * (link_dim_ + 1)), 0);
  if (gw_links_ > 0 || opt_.always_bed_arrays == 1) {
    d2_alloc(node_dim_, link_dim_, &mv_.Krb, "Krb");
    d2_alloc(node_dim_, link_dim_, &mv_.Mrb, "Mrb");
  }
  if (pointsources_ > 0)
    ts2DMalloc(&mv_.stream_pointsource, node_dim_, link_dim_, "stream_pointsource");
  if (pumps_ > 0) pm2DMalloc(&res_.stream_pumps, node_dim_, link_dim_, "stream_pumps");
}

// Message for cards that a rewound pass meets although pass 1 did not count them, so that no array
// has room for them.
constexpr const char* kUncounted =
    "the card stands among the header cards ALPHA, BETA, THETA, LINKS and MAXNODES, where the "
    "network's counts do not see it";

// Rereads the file and stores the values: first the connections of the network, then the node
// geometry, structures, point sources and pumps. It relies on pass 1 for the link types and on
// allocate_node_arrays() for the storage.
void chan_reader::pass3() {
  rewind();
  link_ = node_ = 0;
  long connects = 0;
  int code = 0;
  // Cards standing before the last CONNECT card are skipped in this loop and not looked at again
  // by this pass. The CONNECT cards therefore have to come ahead of the link descriptions.
  while (connects < links_) {
    if (!next(code)) {
      fail(
          c_format<long>("Premature end-of-file in the channel input file\nwhile searching for "
                         "%ld CONNECT cards\n",
                         links_));
    }
    if (code != kConnect) continue;
    ++connects;
    const long k = integer();
    if (k < 1 || k > links_) {
      refuse("CONNECT", c_format<long, long>("link %ld lies outside links 1 to %ld", k, links_));
    }
    mv_.dslink[k] = integer();
    mv_.ndep[k] = integer();
    // Zero is accepted as the downstream link although no link has that number; upstream links
    // must be real ones from 1 to links_.
    if (mv_.dslink[k] < 0 || mv_.dslink[k] > links_) {
      refuse("CONNECT",
             c_format<long>("downstream link %ld lies outside the network", mv_.dslink[k]));
    }
    // The rows of uslinks hold max_upstream_ entries from subscript 1, so this check keeps the
    // loop below inside its row.
    if (mv_.ndep[k] < 0 || mv_.ndep[k] > max_upstream_) {
      refuse("CONNECT", c_format<long>("%ld upstream links are more than counted", mv_.ndep[k]));
    }
    // For "CONNECT 3 5 2 1 2" this leaves dslink[3] = 5, ndep[3] = 2, uslinks[3][1] = 1 and
    // uslinks[3][2] = 2.
    for (long u = 1; u <= mv_.ndep[k]; ++u) {
      const long up = integer();
      if (up < 1 || up > links_) {
        refuse("CONNECT", c_format<long>("upstream link %ld lies outside the network", up));
      }
      mv_.uslinks[k][u] = up;
    }
  }
  // Starts each range reversed, first above last, so that the min and max taken at STRUCTTYPE
  // cards can only narrow it to real elements. A link without elements keeps 10000 and 0, and a
  // loop from first to last does nothing.
  if (numstructs_total_ > 0) {
    for (long k = 0; k <= link_dim_; ++k) {
      mv_.strels[k].last = 0;
      mv_.strels[k].first = 10000;
    }
  }
  long element = 0;
  // Gives the element opened by the latest STRUCTTYPE card, to which the property cards after it
  // belong.
  auto current_element = [&](const char* card) -> hydr_element& {
    if (element == 0) refuse(card, "the card comes before any STRUCTTYPE card");
    return mv_.hydr_elements[element];
  };
  while (next(code)) {
    switch (code) {
      case kLink:
        set_link(integer());
        break;
      case kNode:
        set_node(integer());
        break;
      case kElev:
        mv_.bel[node_for("ELEV")][link_] = number();
        break;
      case kXsec:
        xsec_mark_[node_for("XSEC") * (link_dim_ + 1) + link_] = 1;
        break;
      case kBottomWidth:
        mv_.bottom[node_for("BOTTOM_WIDTH")][link_] = number();
        break;
      case kBankfullDepth:
        mv_.bankfull_dep[node_for("BANKFULL_DEPTH")][link_] = number();
        break;
      case kSideSlope:
        mv_.sslope[node_for("SIDE_SLOPE")][link_] = number();
        break;
      case kMaxErosion:
        mv_.max_eros[node_for("MAX_EROSION")][link_] = number();
        break;
      case kXY: {
        const long j = node_for("X_Y");
        mv_.lnx[j][link_] = number();
        mv_.lny[j][link_] = number();
        break;
      }
      case kNumStructs:
        if (mv_.strels == nullptr) refuse("NUMSTRUCTS", "no link is a STRUCTURE link");
        mv_.strels[link_].num = integer();
        break;
      case kStructType: {
        // Pass 1 counts only the cards after the header; one among the header cards has no room.
        if (element == elements_) refuse("STRUCTTYPE", kUncounted);
        ++element;
        strel& list = mv_.strels[link_];
        // Elements are numbered across the whole file. If 3 came before and this link has 2, its
        // range becomes 4 to 5. The STRUCTTYPE cards of one link must stand together, or the range
        // would take in elements of another link.
        list.first = std::min<int64_t>(list.first, element);
        list.last = std::max<int64_t>(list.last, element);
        char word[kTokenLength] = {};
        daReadString(values(), word);
        hydr_element& e = mv_.hydr_elements[element];
        e.kind = struct_kind(word);
        // These three kinds are driven by a named series, so a second word is read from the same
        // card and must match a series that is already loaded.
        if (e.kind == kStructRatingCurve || e.kind == kStructRuleCurve ||
            e.kind == kStructScheduledRelease) {
          char name[kTokenLength] = {};
          daReadString(values(), name);
          daRemoveQuote(name);
          const bool rating = e.kind == kStructRatingCurve;
          if (e.kind == kStructScheduledRelease) {
            // Failures here are thrown as plain integers and not as err_struct, so a handler has
            // to catch int too: 87 for a missing name and 88 for an unknown one. A null ts_ counts
            // as unknown.
            if (name[0] == '\0') throw 87;
            e.time_series = ts_ != nullptr ? ts_->tsPointerFromName(name) : nullptr;
            if (e.time_series == nullptr) throw 88;
            res_.scheduled_release_flag = 1;
          } else {
            // The same pattern for the elevation series: 85 and 86 belong to a rating curve, 89
            // and 90 to a rule curve, the lower number of each pair meaning that the name is
            // missing.
            if (name[0] == '\0') throw rating ? 85 : 89;
            e.elev_series = es_ != nullptr ? es_->elPointerFromName(name) : nullptr;
            if (e.elev_series == nullptr) throw rating ? 86 : 90;
          }
        }
        break;
      }
      case kLength:
      case kCrestLength:
        current_element("LENGTH").length = number();
        break;
      case kUpInvert:
      case kCrestLowElev:
        current_element("UPINVERT").up_invert = number();
        break;
      case kDownInvert:
        current_element("DOWNINVERT").down_invert = number();
        break;
      case kSlope:
        current_element("SLOPE").slope = number();
        break;
      case kInletDisch:
      case kDischFwd:
        current_element("INLET_DISCH_COEFF").disch_coeff_forward = number();
        break;
      case kRevDisch:
      case kDischRev:
        current_element("REV_FLOW_DISCH_COEFF").disch_coeff_reverse = number();
        break;
      // Different kinds share one field: a diameter, an a_value and a steep slope are all kept in
      // width, as b_value and shallow slope are in height. Code that uses the field must look at
      // the element's kind to know what it holds.
      case kWidth:
      case kDiameter:
      case kAValue:
      case kSteepSlope:
        current_element("WIDTH").width = number();
        break;
      case kHeight:
      case kBValue:
      case kShallowSlope:
        current_element("HEIGHT").height = number();
        break;
      case kCrestLowLoc:
        current_element("CREST_LOW_LOC").crest_low_loc = number();
        break;
      case kRoughCoeff:
        current_element("ROUGH_COEFF").roughness = number();
        break;
      case kPointSource: {
        if (mv_.stream_pointsource == nullptr) refuse("POINTSOURCE", kUncounted);
        // On a lake link the source is always stored at node 1, whatever NODE card came before.
        // node_ keeps that value until the next NODE card.
        if (is_lake(mv_.ltype[link_])) node_ = 1;
        char name[kTokenLength] = {};
        daReadString(values(), name);
        daRemoveQuote(name);
        mv_.stream_pointsource[node_for("POINTSOURCE")][link_] =
            ts_ != nullptr ? ts_->tsPointerFromName(name) : nullptr;
        break;
      }
      case kPumpTo:
        if (res_.stream_pumps == nullptr) refuse("PUMPTO", kUncounted);
        res_.stream_pumps[node_for("PUMPTO")][link_] =
            es_->pmAddPump(values(), link_, mv_.ltype[link_]);
        break;
      default:
        break;
    }
  }
}

// Spreads values given once per link over its nodes. It needs the finished types, the bed values
// of pass 1 and the geometry of pass 3.
void chan_reader::bed_and_sections() {
  if (mv_.Krb != nullptr) {
    for (long k = 1; k <= links_; ++k) {
      // Links that are not subsurface, or are of another kind, receive the defaults from the
      // options, so every defining node of a link has a value once the arrays exist.
      const bool own = (is_trapezoid(mv_.ltype[k]) || is_breakpoint(mv_.ltype[k])) &&
                       is_subsurface(mv_.ltype[k]);
      for (long i = 1; i <= mv_.nx1[k]; ++i) {
        mv_.Krb[i][k] = own ? bed_k_[k] : opt_.default_bed_conductivity;
        mv_.Mrb[i][k] = own ? bed_m_[k] : opt_.default_bed_thickness;
      }
    }
  }
  for (long k = 1; k <= links_; ++k) {
    // strick is the reciprocal of Manning's n: 0.04 becomes 25.
    mv_.strick[k] = 1.0 / roughness_[k];
    if (!is_trapezoid(mv_.ltype[k])) continue;
    // The last marked node wins. With XSEC cards at nodes 2 and 5, node 5 supplies the section for
    // the whole link, and what was read for node 2 is overwritten.
    long source = 0;
    for (long i = 1; i <= mv_.nx1[k]; ++i) {
      if (xsec_mark_[i * (link_dim_ + 1) + k] != 0) source = i;
    }
    if (source == 0)
      fail(c_format<long>("Error: Cross section parameters not found for link %ld.\n", k));
    for (long i = 1; i <= mv_.nx1[k]; ++i) {
      mv_.sslope[i][k] = mv_.sslope[source][k];
      mv_.bottom[i][k] = mv_.bottom[source][k];
      mv_.bankfull_dep[i][k] = mv_.bankfull_dep[source][k];
      if (is_erodible(mv_.ltype[k])) mv_.max_eros[i][k] = mv_.max_eros[source][k];
    }
  }
}

// Collects the x and y pairs of each break-point section and passes a link to xsec_interp once its
// last section is complete. It needs first_, last_ and the table count from pass 2, and the
// largest pair and level counts from pass 1. Without break-point links it does nothing.
void chan_reader::pass4() {
  if (bp_links_ == 0) return;
  // Room for a full set of nodes per counted table: 3 tables with MAXNODES 9 make 3 * 10 = 30
  // slots.
  const long slots = tables_ * node_dim_;
  mv_.ntables = slots;
  // maxhts is the first dimension of the tables allocated next, so it has to be at least 1.
  if (res_.maxhts < 1) {
    fail(
        "Error: the number of interpolation points has not been specifiedfor any table. Each "
        "break-point cross-section table should have a NUM_INTERP ### card below the NPAIRS "
        "card\n");
  }
  for (double*** t : {&mv_.xarea, &mv_.xtw, &mv_.xk, &mv_.xp}) {
    d2_alloc(res_.maxhts, slots, t, "breakpoint table");
  }
  l_alloc(&mv_.numpairs, slots, "numpairs");
  l_alloc(&mv_.numhts, slots, "numhts");
  d_alloc(&mv_.ht_spc, slots, "ht_spc");
  if (opt_.extra_tables != 0) {
    d2_alloc(res_.maxhts, slots, &mv_.xi1, "xi1");
    d2_alloc(res_.maxhts, slots, &mv_.xdkda, "xdkda");
  }
  if (opt_.quiet == 0 && mv_.process_id == 0) {
    std::printf("Reading and interpolating break-point cross-sections ");
  }
  breakpoint_table_set tables{mv_.xarea,  mv_.xtw,       mv_.xk,           mv_.xp,
                              mv_.xi1,    mv_.xdkda,     mv_.numpairs,     mv_.numhts,
                              mv_.ht_spc, mv_.table_num, opt_.extra_tables};
  if (bp_erode_ > 0) {
    // One row per node of the network's node dimension, as every other per-node table has.
    if (mv_.xbp_lnn == nullptr) {
      d3_alloc(bp_erode_ + 1, node_dim_, res_.maxpairs + 1, &mv_.xbp_lnn, "xbp_lnn");
      d3_alloc(bp_erode_ + 1, node_dim_, res_.maxpairs + 1, &mv_.ybp_lnn, "ybp_lnn");
    }
    tables.bplink = mv_.bplink;
    tables.xbp_lnn = mv_.xbp_lnn;
    tables.ybp_lnn = mv_.ybp_lnn;
  }
  // Each link keeps its own tables in progress, so a LINK card between two sections of one
  // link (or another link's cards between them) loses nothing.
  struct sections_in_progress {
    link_cross_sections sec;
    // The table being read and the next pair to fill in it, both counted from 1 to match the
    // vectors, whose entry 0 stays empty.
    long t = 1;
    long p = 1;
  };
  std::vector<sections_in_progress> reading(static_cast<size_t>(link_dim_) + 1);
  auto sections_of = [&](long k) -> sections_in_progress& {
    sections_in_progress& r = reading[static_cast<size_t>(k)];
    // An empty node vector marks a link that has not been started, or one that has been finished
    // and reset. The vectors are sized at that moment, so links without cards of this kind take no
    // space.
    if (r.sec.node.empty()) {
      const auto n = static_cast<size_t>(num_xsec_[k]) + 1;
      r.sec.node.assign(n, 0);
      r.sec.pairs.assign(n, 0);
      r.sec.levels.assign(n, 0);
      r.sec.x.assign(n, std::vector<double>(static_cast<size_t>(res_.maxpairs) + 1, 0.0));
      r.sec.y = r.sec.x;
    }
    return r;
  };
  long counter = 0;
  rewind();
  link_ = node_ = 0;
  int code = 0;
  while (next(code)) {
    if (code == kLink) {
      set_link(integer());
      continue;
    }
    if (code == kNode) {
      set_node(integer());
      continue;
    }
    // Cards of other links and of other kinds are ignored here, since the earlier passes have
    // dealt with them.
    if ((code != kNPairs && code != kNumInterp && code != kX1) || !is_breakpoint(mv_.ltype[link_]))
      continue;
    // Sections before the link's type card or among the header cards were not counted.
    if (num_xsec_[link_] == 0) {
      if (code == kNumInterp) continue;
      refuse(code == kX1 ? "X1" : "NPAIRS", "the link's cross sections must follow its type card");
    }
    sections_in_progress& r = sections_of(link_);
    link_cross_sections& sec = r.sec;
    if (code == kNPairs) {
      sec.pairs[r.t] = integer();
      // x and y hold maxpairs values per table, a limit taken from the cards pass 1 saw. A larger
      // number can only come from a card it did not see.
      if (sec.pairs[r.t] > res_.maxpairs) refuse("NPAIRS", kUncounted);
      sec.node[r.t] = node_for("NPAIRS");
      r.p = 1;
    } else if (code == kNumInterp) {
      // Applies to the table in progress, so the card must come before the last X1 card of its
      // table; after that r.t already points to the next one.
      sec.levels[r.t] = integer();
      if (sec.levels[r.t] > res_.maxhts) refuse("NUM_INTERP", kUncounted);
    } else {
      // Also catches an X1 card without an NPAIRS card before it, because pairs is then still 0
      // and r.p is 1.
      if (r.p > sec.pairs[r.t]) {
        fail(
            c_format<long, long>("\n\nError: There are more X1 cards than the NPAIRS card "
                                 "specified \nfor table %ld in link %ld.\n",
                                 r.t, link_));
      }
      sec.x[r.t][r.p] = number();
      sec.y[r.t][r.p] = number();
      // With NPAIRS 4 the fourth card moves r.p to 5, which closes the table: r.p goes back to 1
      // and r.t moves on. When r.t passes the link's section count, the whole link is ready for
      // interpolation.
      if (++r.p > sec.pairs[r.t]) {
        r.p = 1;
        if (++r.t > num_xsec_[link_]) {
          sec.count = num_xsec_[link_];
          sec.first = first_[link_];
          sec.last = last_[link_];
          xsec_interp(link_, mv_.nx1[link_], mv_.ltype[link_], sec, roughness_[link_], tables,
                      counter);
          std::printf(".");
          // Returns the link to the unstarted state and releases its vectors, so the check after
          // the loop does not take it for unfinished.
          r = sections_in_progress{};
        }
      }
    }
  }
  // A link whose last table is cut short would be left without tables.
  for (long k = 1; k <= links_; ++k) {
    const sections_in_progress& r = reading[static_cast<size_t>(k)];
    // Skips links that were never started or are done. The second condition covers a link opened
    // again by a lone NUM_INTERP card after its last X1 card, where no pairs are awaited.
    if (r.sec.node.empty() || (r.t == 1 && r.sec.pairs[1] == 0)) continue;
    fail(c_format<long, long>(
        "\n\nError: There are fewer X1 cards than the NPAIRS card specified \nfor table %ld in "
        "link %ld.\n",
        r.t, k));
  }
  std::printf("\n");
}

// Changes from defining nodes to computational nodes and sets the starting state: level at the bed
// and zero discharge. It overwrites bel, so it may run only once, and after everything that needs
// the elevations as read.
void chan_reader::computational_nodes() {
  for (long k = 1; k <= links_; ++k) {
    mv_.nx[k] = is_stream(mv_.ltype[k]) ? mv_.nx1[k] - 1 : mv_.nx1[k];
    mv_.og_nx1[k] = mv_.nx[k];
    for (long i = 1; i <= mv_.nx[k]; ++i) {
      // Works in place and upwards, so node i + 1 still holds its elevation as read. End nodes at
      // 10, 8 and 6 give nx = 2 with beds 9 and 7; going downwards would mix in averages already
      // formed.
      mv_.bel[i][k] = (mv_.bel[i][k] + mv_.bel[i + 1][k]) / 2.0;
      mv_.yp[i][k] = mv_.bel[i][k];
      mv_.qp[i][k] = 0.0;
    }
  }
}

// Reads the file that ties grid cells to channel nodes, in two scans: the first finds the largest
// number of nodes in a cell to size the tables, the second fills them. The grid dimensions and the
// mask must be loaded beforehand, and nx must be final because node numbers are checked against
// it.
void chan_reader::grid_stream() {
  gFILE& gst = *opt_.grid_stream;
  const std::string name = gst.name();
  std::vector<char> line(kLineLength);
  if (!rio_->GetLine(line.data(), gst)) return;
  // The header word is compared as written, after any leading white space.
  const char* first_word = line.data() + std::strspn(line.data(), " \t\r\n");
  // A file that is empty or begins with another word is left unread without an error, and the
  // grid-stream fields of the model stay as they were. Only the first 14 characters count, so a
  // longer word with this beginning passes.
  if (std::strncmp(first_word, "GRIDSTREAMFILE", 14) != 0) return;
  if (!rio_->GetLine(line.data(), gst) || caGetChannelCard(line.data()) != kStreamCells) {
    fail("The second card in the grid-stream file must be STREAMCELLS\nFile format error.\n");
  }
  int64_t cells = 0;
  daReadLong(line.data(), cells);
  if (cells < 1) {
    fail(
        "The number of STREAMCELLS in the grid-stream (.gst) file\nmust be greater than 0.  "
        "File format error.\n");
  }
  mv_.n_stream_cells = cells;
  l_alloc(&mv_.gst_ncellsingrid, cells, "gst_ncellsingrid");
  auto refuse_gst = [&](const char* card, const std::string& what) {
    fail("Error in the grid-stream file " + name + ", card " + card + ": " + what + "\n");
  };
  long k = 0;
  long widest = 0;
  while (rio_->GetLine(line.data(), gst)) {
    if (caGetChannelCard(line.data()) != kNumNodes) continue;
    // The array has one entry per declared cell, so the count is checked before the entry is
    // written.
    if (++k > cells) refuse_gst("NUMNODES", c_format<long>("more than the %ld STREAMCELLS", cells));
    int64_t n = 0;
    daReadLong(line.data(), n);
    if (n < 0) refuse_gst("NUMNODES", c_format<long>("%ld is negative", n));
    mv_.gst_ncellsingrid[k] = n;
    widest = std::max<long>(widest, n);
  }
  mv_.max_nodes_in_cell = widest;
  for (long*** t : {&mv_.gst_link, &mv_.gst_node, &mv_.gst_gnum, &mv_.gst_row, &mv_.gst_col}) {
    l2_alloc(cells, widest, t, "grid-stream table");
  }
  for (double*** t : {&mv_.gst_pct, &mv_.gst_sac_weight, &mv_.gst_Vlat, &mv_.gst_qlat}) {
    d2_alloc(cells, widest, t, "grid-stream table");
  }
  // The second scan starts from the top again; the two heading cards match neither branch and drop
  // out.
  std::rewind(static_cast<FILE*>(gst));
  k = 0;
  long j = 1;
  long row = 0, col = 0, cell = 0;
  while (rio_->GetLine(line.data(), gst)) {
    const int code = caGetChannelCard(line.data());
    if (code == kCellIJ) {
      int64_t r = 0, c = 0;
      daReadLong(line.data(), r);
      daReadLong(line.data(), c);
      // Cells are matched by position: the k-th CELLIJ card belongs with the k-th NUMNODES card of
      // the first scan. Setting j back to 1 starts the cell's own list of nodes.
      if (++k > cells) refuse_gst("CELLIJ", c_format<long>("more than the %ld STREAMCELLS", cells));
      if (r < 1 || r > mv_.grid_rows || c < 1 || c > mv_.grid_cols) {
        refuse_gst("CELLIJ", c_format<long, long>("cell %ld %ld lies outside the grid", r, c));
      }
      row = r;
      col = c;
      cell = mv_.mask[r][c];
      j = 1;
    } else if (code == kLinkNode) {
      int64_t l = 0, n = 0;
      double share = 0.0;
      daReadLong(line.data(), l);
      daReadLong(line.data(), n);
      daReadDouble(line.data(), share);
      // k is 0 until a CELLIJ card has been read. The second test keeps j within the number
      // announced for the cell, and so within the table width.
      if (k == 0 || j > mv_.gst_ncellsingrid[k]) {
        refuse_gst("LINKNODE", "more LINKNODE cards than NUMNODES gives for the cell");
      }
      if (l < 1 || l > links_)
        refuse_gst("LINKNODE", c_format<long>("link %ld lies outside the network", l));
      // The limit is the number of computational nodes: a stream link with 5 defining nodes
      // accepts 1 to 4.
      if (n < 1 || n > mv_.nx[l]) {
        refuse_gst("LINKNODE",
                   c_format<long, long, long>("node %ld lies outside nodes 1 to %ld of link %ld", n,
                                              mv_.nx[l], l));
      }
      // The row, column and mask value of the cell are repeated for each of its nodes, so one
      // entry can be used without going back to the cell.
      mv_.gst_link[k][j] = l;
      mv_.gst_node[k][j] = n;
      mv_.gst_pct[k][j] = share;
      mv_.gst_gnum[k][j] = cell;
      mv_.gst_row[k][j] = row;
      mv_.gst_col[k][j] = col;
      ++j;
    }
  }
  if (opt_.quiet == 0 && opt_.super_quiet != 1 && mv_.process_id == 0) {
    std::printf("Finished reading non-orthogonal channel information from gst file.\n");
  }
}

// Fixes the order of the passes, each of which builds on counts or arrays of the ones before it.
// The first line is read without a rewind, so the file has to be at its start when this is called.
void chan_reader::run() {
  if (!rio_->GetLine(line_.data(), file_) || !line_starts_with_header(line_.data(), "veska_chan")) {
    // Without the header no network exists, and routing would index arrays never allocated.
    fail(std::string("The channel input file: ") + file_.name() +
         " does not start with the VESKA_CHAN card.\nThe file format is invalid.\n");
  }
  header();
  pass1();
  checks_after_pass1();
  pass2();
  allocate_node_arrays();
  pass3();
  bed_and_sections();
  pass4();
  computational_nodes();
  if (opt_.grid_stream != nullptr) grid_stream();
  // Lakes come last because they need the finished network and the totals of pass 1. lake_flag is
  // set by a LAKE card.
  if (res_.lake_flag != 0) {
    chan_lake_counts counts;
    counts.lakes = lakes_;
    counts.max_numrate = max_numrate_;
    counts.max_numpts = max_numpts_;
    counts.lake_loss_flag = res_.lake_loss_flag;
    counts.max_upstream = max_upstream_;
    read_chan_lakes(file_, mv_, counts, rio_);
  }
}

}  // namespace

// Gives kOther for a line whose word is not in the table, which the passes then ignore.
int caGetChannelCard(char* line) {
  return static_cast<int>(classify_card_line(line, kChannelCards, kOther));
}

// The pump table belongs to the result and is released with it, unlike the arrays placed in
// main_var_struct, so pointers into it must not be used after the result is gone.
chan_input_result::~chan_input_result() { T_2_free(&stream_pumps); }

// Takes the switches and bed defaults for a normal run from the model. Fields not set here, the
// grid-stream file among them, keep the defaults of chan_input_options. A calibration_quiet other
// than 1 counts as not quiet.
chan_input_options run_chan_input_options(const main_var_struct& mv) {
  chan_input_options options;
  options.quiet = mv.calibration_quiet == 1 ? 1 : 0;
  options.super_quiet = mv.super_quiet;
  options.default_bed_thickness = mv.m_river;
  options.default_bed_conductivity = mv.k_river;
  return options;
}

// The reader exists for this one call, and its counts and buffers vanish with it. If an error is
// thrown, mv and result keep whatever had been allocated and filled up to then.
void read_chan_input(gFILE& file, main_var_struct& mv, const chan_input_options& options,
                     chan_input_result& result, elevseries* elev_series, timeseries* time_series,
                     replace_io* rio) {
  chan_reader(file, mv, options, result, elev_series, time_series, rio).run();
}
