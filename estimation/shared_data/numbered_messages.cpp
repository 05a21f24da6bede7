#include "numbered_messages.h"

#include <string>
#include <vector>

#include "edit_format.h"
#include "kalddata.h"
#include "number_io.h"
#include "unit_table.h"

namespace kald {

namespace {

// One entry: the fixed pieces of the text; an item goes between each two pieces.
struct MessageEntry {
  std::int32_t number;
  std::vector<std::string_view> pieces;
};

const std::vector<MessageEntry>& message_table() {
  static const std::vector<MessageEntry> table = {
      {1, {"Cannot open file ", "."}},
      {2, {"Error reading line ", " of file ", ": incorrect data type or data missing."}},
      {3, {"Unexpected end to file ", ": data missing."}},
      {4, {"Cannot take log of zero or negative parameter value. Check dataset using TIRSOK."}},
      {5, {"Command line argument should provide filename base for current case."}},
      {6, {"Cannot open file ", " for output."}},
      {7, {"Cannot reopen file ", " to continue KALD run record."}},
      {8, {"Error reading file KALD.HLT. Dont know whether to continue execution or not."}},
      {9, {"Cannot allocate sufficient memory for least squares optimization."}},
      {10, {"Error writing to file ", "."}},
      {11,
       {"Unrecognized parameter transformation/tied/fixed information (`", "`): line ", " of file ",
        "."}},
      {12, {"Unrecognized parameter change limit type (`", "`): line ", " of file ", "."}},
      {13, {"Unrecognized parameter name (`", "`): line ", " of file ", "."}},
      {14, {"Parameter cannot be tied to itself: line ", " of file ", "."}},
      {15, {"Unknown parameter group (`", "`): line ", " of file ", "."}},
      {16, {"Unrecognized derivative information (`", "`): line ", " of file ", "."}},
      {17, {"Parameter `", "` assigned a scale value of zero: line ", " of file ", "."}},
      {18,
       {"Parameter group `none` is reserved for some fixed and tied parameters. No information can "
        "be provided for this group: line ",
        " of file ", "."}},
      {19, {"Cannot restart: a KALD input file has been altered since saving restart data."}},
      {20,
       {"Only fixed or tied parameters can belong to parameter group `none`: line ", " of file ",
        "."}},
      {21, {"Improper command line syntax."}},
      {22, {"Cannot open file ", " to read restart data."}},
      {23,
       {"Error reading file ",
        " to obtain restart data. Have you altered any KALD input files since previous run was "
        "halted?"}},
      {24,
       {"Unexpected end to file ",
        " holding restart data. Have you altered any KALD input files since previous run was "
        "halted?"}},
      {25, {"Cannot open file ", " to record restart data."}},
      {26, {"Cannot write data to run record file."}},
      {27, {"Cannot open file ", " to recommence KALD run record."}},
      {28, {"Cannot restart: KALD was not instructed to record restart file on previous run."}},
      {29, {"Cannot restart: previous KALD run was not halted prematurely."}},
      {30, {"Error writing parameter `", "` to model input file(s): internal error type 1"}},
      {31, {"Error writing parameter `", "` to model input file(s): internal error type 2"}},
      {32, {"Error writing parameter `", "` to model input file(s): internal error type 3"}},
      {33, {"Unbalanced parameter delimiter at line ", " of template file ", "."}},
      {34,
       {"Error writing parameter `",
        "` to model input file(s): exponent too large or small for single precision protocol."}},
      {35,
       {"Error writing parameter `",
        "` to model input file(s): exponent too large or small for double precision protocol."}},
      {36,
       {"Error writing parameter `",
        "` to model input file(s). Template field width too small to represent current value; "
        "Number too large to fit, or too small to be represented with any precision."}},
      {37, {"Cannot open model input template file ", "."}},
      {38, {"Cannot open model input file ", " to update parameter values."}},
      {39, {"Parameter space less than 3 characters wide: line ", " of template file ", "."}},
      {40, {"Third line of file ", " must read `restart` or `norestart`."}},
      {41, {"Cannot swap KALDSW out of memory to run model."}},
      {42, {"No entry for DERIVTYP on third line of file ", "."}},
      {43, {"Unrecognised parameter precision type (`", "`): line ", " of file ", "."}},
      {44, {"Unrecognised decimal point indicator (`", "`): line ", " of file ", "."}},
      {45, {"Observation `", "` not referenced in any instruction file."}},
      {46, {"Parameter cannot be tied to fixed or tied parameter: line ", " of file ", "."}},
      {47, {"Blank parameter space: line ", " of template file ", "."}},
      {48, {"Parameter `", "` is not a tied parameter: line ", " of file ", "."}},
      {50, {"Parameter `", "` not cited in KALD control file: line ", " of template file ", "."}},
      {52, {"Unable to write model input file ", ": disk full?"}},
      {64,
       {"Cannot interpret instruction for reading model output file. Instruction line follows -"}},
      {65, {"Cannot open model output file ", "."}},
      {66, {"Unexpected end to model output file ", ". Instruction line follows -"}},
      {67,
       {"Unable to find secondary marker: line ", " of model output file ",
        ". Instruction line follows -"}},
      {68, {"Missing marker delimiter. Instruction line follows -"}},
      {69,
       {"Unable to find requested whitespace or whitespace precedes end of line: line ",
        " of model output file ", ". Instruction line follows -"}},
      {70,
       {"Tab moves beyond end of line:  line ", " of model output file ",
        ". Instruction line follows -"}},
      {71,
       {"Varying one or more parameters has no affect on model output. Try changing initial "
        "parameter value(s), increasing derivative increment(s), or holding the insensitive "
        "parameter(s) fixed."}},
      {72,
       {"Continuation character must be first instruction on line. Instruction line follows -"}},
      {73,
       {"First instruction line in file cannot start with continuation character. Instruction line "
        "follows -"}},
      {74, {"Cannot read tab position. Instruction line follows -"}},
      {75, {"Cannot read line advance item. Instruction line follows -"}},
      {78, {"Cannot open instruction file ", "."}},
      {81,
       {"Backwards move to tab position: line ", " of model output file ",
        ". Instruction line follows -"}},
      {82, {"Error reading observation `", "`: line ", " of model output file ", "."}},
      {84,
       {"Observation name `",
        "` from instruction set not cited in KALD control file. Instruction line follows -"}},
      {88, {"Cannot find observation `", "`: line ", " of model output file ", "."}},
      {90, {"Parameter `", "` not referenced in any template file."}},
      {92, {"File ", " does not have correct template file header."}},
      {93, {"File ", " does not have correct instruction file header."}},
      {94,
       {"Incorrect parameter name or improper syntax in prior information: line ", " of file ",
        "."}},
      {95,
       {"Parameter cited in prior information is fixed or tied: parameter `", "` on line ",
        " of file ", "."}},
      {96,
       {"Log-transformed parameter referenced as untransformed in prior information: parameter `",
        "` on line ", " of file ", "."}},
      {97,
       {"Untransformed parameter referenced as log-transformed in prior information: parameter `",
        "` on line ", " of file ", "."}},
      {98, {"Error reading prior information: line ", " of file ", "."}},
      {101,
       {"Cannot calculate derivative for parameter `",
        "`: increment calculated as fraction of maximum parameter in group, which is zero. No "
        "increment lower limit provided."}},
      {102,
       {"Cannot calculate derivative for parameter `",
        "`: log-transformed parameter is zero or negative."}},
      {103,
       {"Cannot calculate derivative for parameter `",
        "`: parameter zero so increment (calculated as fraction of parameter) is zero. No "
        "increment lower limit provided."}},
      {105,
       {"Cannot calculate derivative for parameter `",
        "`: parameter increment zero to precision allowed by parameter template field width."}},
      {106,
       {"Internal error in calculating derivative of parameter `",
        "`. Check all parameter input data with TIRSOK."}},
      {107,
       {"Cannot calculate derivative for parameter `",
        "`: increase increment because of limited precision allowed by parameter field width on "
        "model input file."}},
      {108, {"Error writing parameter `", "` lower or upper bound: internal error type 1"}},
      {109, {"Error writing parameter `", "` lower or upper bound: internal error type 2"}},
      {110, {"Error writing parameter `", "` lower or upper bound: internal error type 3"}},
      {112,
       {"Error writing parameter `",
        "` lower or upper bound: exponent too large or small for single precision protocol."}},
      {113,
       {"Error writing parameter `",
        "` lower or upper bound: exponent too large or small for double precision protocol."}},
      {114,
       {"Error writing parameter `",
        "` lower or upper bound. Template field width too small to represent value; number too "
        "large to fit, or too small to be represented with any precision."}},
      {115, {"Error re-reading KALD control file."}},
      {116, {"Cannot write to run manager record file ", "."}},
      {117, {"Cannot open run manager file ", "."}},
      {118, {"Cannot communicate with file ", "."}},
      {123, {"No slaves are alive. Start at least one slave then restart KALD."}},
      {124, {"Cannot close file ", "."}},
      {125, {"Cannot delete file ", "."}},
      {126, {"Improper switch - `", "`."}},
      {127, {"Jacobian matrix stored in file ", " is not current."}},
      {128, {"Cannot write data to sensitivity record file."}},
      {129, {"Unable to read Jacobian matrix from file ", "."}},
      {130, {"Cannot proceed: all parameters either fixed, frozen or held."}},
      {131, {"Cannot open file ", " to read Jacobian matrix."}},
      {132, {"Unrecognized observation group (`", "`): line ", " of file ", "."}},
      {133, {"Cannot write data to residuals results file."}},
      {134, {"Error in predictive analyser dataset - check with TIRSOK."}},
      {135,
       {"Observation group `predict` not found in `* observation groups` section of KALD control "
        "file ",
        "."}},
      {136,
       {"No observation belongs to group `predict` in `* observation data` section of KALD control "
        "file ",
        "."}},
      {137,
       {"Only one observation can belong to group `predict` in `* observation data` section of "
        "KALD control file ",
        "."}},
      {138, {"Cannot restart: previous KALD run was in predictive analysis mode."}},
      {139, {"Cannot restart: previous KALD run was in parameter estimation mode."}},
      {140,
       {"KALDMODE must be `estimation`, `prediction` or `regularisation`  on line 3 of file ", ""}},
      {141, {"MODPRED must be `together` or `separate` on line 3 of file ", ""}},
      {142, {"DERIVMOD must be `supplied` or `difference` on line 3 of file ", ""}},
      {143, {"DERIVPRED must be `supplied` or `difference` on line 3 of file ", ""}},
      {144, {"Cannot write data to observation sensitivity file."}},
      {145,
       {"A regularisation group was not found in `* observation groups` section of KALD control "
        "file ",
        "."}},
      {146, {"No members of any regularisation group found in KALD control file ", "."}},
      {147,
       {"All observations belonging to regularisation groups have weights of zero in KALD control "
        "file ",
        "."}},
      {148, {"Cannot restart: previous KALD run was in regularisation mode."}},
      {149, {"Cannot restart: previous KALD run was not in regularisation mode."}},
      {150, {"Cannot find `* model command line` section of KALD control file ", "."}},
      {151, {"Error reading line ", " of file ", ": DERCOM value out of bounds."}},
      {152, {"Cannot open external derivatives file ", ". Did derivatives model run correctly?"}},
      {153, {"Error reading external derivatives file ", "."}},
      {154, {"Unexpected end to derivatives file ", "."}},
      {155,
       {"Derivative for observation `", "` with respect to parameter `",
        "` expected  in derivatives file ", "."}},
      {156,
       {"If a derivative is supplied for a parent parameter it must also be supplied for a tied "
        "parameter in file ",
        "."}},
      {157, {"Error reading line ", " of file ", ": `* derivatives command line` expected."}},
      {158, {"Parallel KALD cannot be used if there are multiple model command lines."}},
      {159, {"Parallel KALD cannot be used if derivatives are supplied externally."}},
      {160, {"Error reading line ", " of file ", ": unexpected `* model input/output` section."}},
      {161, {"Cannot open KALD message file ", " for output."}},
      {162, {"Cannot write to KALD message file kald.mmf."}},
      {163,
       {"Prediction must be final observation when KALD is run in predictive  analysis mode and "
        "JACFILE is set to 1."}},
      {164, {"Incorrect NPAR or NOBS value on first line of derivatives file ", "."}},
      {165, {"Cannot open covariance matrix file ", "."}},
      {166, {"Error encountered in reading covariance matrix file ", "."}},
      {167, {"Unexpected end encountered to covariance matrix file ", "."}},
      {168, {"File ", " contains illegal covariance matrix."}},
      {169, {"Cannot calc eigenvalues of covariance matrix supplied for obs grp \"", "\"."}},
      {170,
       {"If a covariance matrix is supplied, then an observation group can pertain to observations "
        "or prior information, but not both."}},
      {171,
       {"A covariance matrix must not be supplied for observation group \"predict\" when KALD is "
        "run in predictive analysis mode."}},
      {172,
       {"Both PHIMLIM and PHIMACCEPT must be positive in regularisation section of KALD control "
        "file."}},
      {173, {"FRACPHIM must be less than 1.0 in regularisation section of KALD control file."}},
      {174,
       {"KALD control file has an \"automatic user intervention\" section but no value has been "
        "supplied for DOAUI variable in \"control data\" section."}},
      {175,
       {"DOAUI variable has been set to \"aui\" in KALD control file. However automatic user "
        "intervention can only be done in \"parameter estimation\" mode."}},
      {176,
       {"IREGADJ variable must be 0, 1 or 2 in regularisation section of KALD  control file."}},
      {177, {"Memory saver cannot be used unless KALD compiled with ALLOC switch."}},
      {178, {"CG solver cannot be used unless memory conservation is operative."}},
      {179, {"Cannot write data to solver record file."}},
      {180, {"If CG solver is used, values must be supplied for CGRTOL and CGITNLIM."}},
      {181,
       {"MAXCOMPDIM must be set larger in KALD control file for greater data storage capacity. "
        "Restart with /s or /d switch if appropriate."}},
      {182,
       {"Jacobian matrix compression cannot be activated if any observation covariance  matrices "
        "are supplied."}},
      {183,
       {"Jacobian matrix compression setting is different in this KALD run from that  in previous "
        "KALD run."}},
      {184, {"Data error on first line of derivatives file ", "."}},
      {185, {"\"/s\" switch can only be used for restart with Parallel KALD."}},
      {186, {"An \"iw_\" parameter must not be cited in a template file."}},
      {187, {"Cannot open file ", " to write resolution data."}},
      {188, {"There are no active slaves left."}},
  };
  return table;
}

const MessageEntry* find_message(std::int32_t jerr) {
  for (const MessageEntry& entry : message_table()) {
    if (entry.number == jerr) return &entry;
  }
  return nullptr;
}

std::string number_in_four_columns(std::int32_t n) { return edit_text("(I4)", {n}); }

// Failed writes leave partial lines behind; moving back lets the next write replace them.
void move_back_failed_writes() {
  for (const std::int32_t unit : {kalddata.irec, kalddata.inst, kalddata.irsf}) {
    for (int i = 0; i < 10; ++i) {
      if (kald_units().backspace(unit) != 0) break;
    }
  }
}

}  // namespace

FixedText<200>& flenme() {
  static FixedText<200> name;
  return name;
}

void psterr_(std::int32_t jerr, std::int32_t nitems, std::span<const FixedText<200>> items,
             std::span<char> /*scratch*/, std::string_view extra) {
  const MessageEntry* entry = find_message(jerr);
  if (entry == nullptr) {
    kalddata.errmsg =
        "Pertinent error message not in error message list; please contact programmer. Error "
        "number =" +
        number_in_four_columns(jerr);
  } else {
    std::string text;
    std::size_t next_item = 0;
    for (std::size_t k = 0; k < entry->pieces.size(); ++k) {
      if (k > 0) {
        if (next_item < items.size() && static_cast<std::int32_t>(next_item) < nitems) {
          text += items[next_item].trimmed();
        }
        ++next_item;
      }
      text += entry->pieces[k];
    }
    if (text.size() > FixedText<1500>::size()) {
      kalddata.errmsg =
          "Error writing error message" + number_in_four_columns(jerr) + ": contact programmer.";
    } else {
      kalddata.errmsg = text;
      if (!is_blank(extra)) kalddata.errmsg_add = "\"" + std::string(trim_right(extra)) + "\"";
    }
  }
  if (jerr == 10 || jerr == 26) move_back_failed_writes();
}

void stperr_(std::int32_t jerr, std::int32_t kind, std::string_view word, std::int32_t line,
             std::string_view file, std::span<char> scratch) {
  const std::string_view name_of_file = is_blank(file) ? flenme().view() : file;
  FixedText<10> line_text;
  writint_(line_text.span(), line);

  FixedText<200> items[3];
  std::int32_t nitems = 0;
  std::string_view extra;
  switch (kind) {
    case 1:
      items[0] = is_blank(word) ? flenme().view() : word;
      nitems = 1;
      break;
    case 2:
      items[0] = line_text;
      items[1] = name_of_file;
      nitems = 2;
      break;
    case 3:
      items[0] = word;
      items[1] = line_text;
      items[2] = name_of_file;
      nitems = 3;
      break;
    case 4:
      items[0] = line_text;
      items[1] = name_of_file;
      nitems = 2;
      extra = word;
      break;
    case 5:
      extra = word;
      break;
    case 6:
      items[0] = name_of_file;
      nitems = 1;
      extra = word;
      break;
    case 7:
      items[0] = word;
      items[1] = file;
      items[2] = flenme();
      nitems = 3;
      break;
    default:
      break;
  }
  psterr_(jerr, nitems, std::span<const FixedText<200>>(items, 3), scratch, extra);
}

}  // namespace kald
