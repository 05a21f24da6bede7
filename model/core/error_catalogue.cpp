/*
 * Keeps the numbered messages in one constant table ordered by code and answers questions about
 * it. A binary search finds the row; its build and class tell err_struct::main_err how to join the
 * text to the accumulated message and what to do with the stop and fatal flags. The text comes
 * from the same row, with its placeholders in braces replaced by fields of the error record. The
 * functions here only read the record and the table, so printing and changing flags stay with
 * main_err. Rows must stay in ascending order of code, because the search depends on it.
 */
#include "error_catalogue.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "err_struct.h"

namespace {

using b = catalogue_build;
using k = catalogue_class;

// One message with the rules for issuing it. The rows are built at compile time and their texts
// view string literals, which live as long as the program, so a row owns nothing and can be handed
// out by pointer. A new message needs just a new row at the place its code gives it; the functions
// below work from the array's bounds and need no change.
struct catalogue_row {
  // The search key, in strictly ascending order down the table. Gaps are allowed: there is no 129,
  // and the codes jump from 147 to 200. If a code stood twice, the search would stop at the first
  // of the two rows and the second could not be reached.
  int64_t code;
  // Tells main_err how this text meets the record's accumulated message. With "A" accumulated and
  // "B" as the text, fixed prints "B" and leaves the message alone, appended prints "AB" and keeps
  // "AB" as the message, and apart prints "AB" while the message stays "A". A reporter's free text
  // is therefore not shown with a fixed entry.
  catalogue_build build;
  // Decides the flags after printing. main_err has by then set stop to 1 for a positive code:
  // error leaves it so, fatal sets the fatal flag as well, warning puts stop back to 0 but keeps
  // the code, and clears resets both code and stop. The class also matters before printing, since
  // error_pending uses it to let a warning pass.
  catalogue_class kind;
  // The entry's text; {file_kind} and {file_name} stand for the record's file texts, {value1}
  // and {value2} for its numbers.
  std::string_view text;
};

// The numbered messages, in the order of their codes.
constexpr catalogue_row kCatalogue[] = {
    {1, b::fixed, k::error, "Error: Can't open file debug.out\n"},
    {2, b::fixed, k::error,
     "Error: You must give the name of a valid VESKA project file as a command line\nargument.\n"},
    {3, b::fixed, k::error, "Error: The specified project file was not found.\n"},
    {4, b::apart, k::error, "\nError: Unable to open {file_kind} file.\n  (File: {file_name})\n"},
    {5, b::fixed, k::error,
     "Error: VESKA not compiled with TROF, but TROF file format specified\n"},
    {6, b::fixed, k::error,
     "Error: You have specified both spatially-varied and uniform Manning roughness\nusing both "
     "the ROUGHNESS and MANNING_N project file cards.  Only one of\nthese may be specified.  "
     "Select only one option.\n"},
    {7, b::fixed, k::error,
     "Error: You have specified both the Penman Montieth and Deardorff\nevapo-transpiration "
     "calculation methods.  Only one may be \nspecified for long-term simulations.  Select only "
     "one method.\n"},
    {8, b::fixed, k::error,
     "Error: You have specified two of either the Surface Airways, SAMSON, or OKB\nhydromet. file "
     "input type.  Only one file type may be specified for GINT-\nterm simulations.  Select only "
     "one method.  Check your project file.\n"},
    {9, b::fixed, k::error,
     "Error: You have specified neither the Penman Montieth or Deardorff\nevapo-transpiration "
     "calculation methods.  One method must be \nspecified for long-term simulations.  Select only "
     "one method.\n"},
    {10, b::fixed, k::error,
     "Error: You have specified both a rain gage file, and uniform rainfall\noptions.  These "
     "options are mutually exclusive.  Please select\nonly one option.\n"},
    {11, b::fixed, k::error,
     "Error: You have an error in your input due to one of the following:\n\n - You have not "
     "specified a precipitation card in your project file.\n   One of either PRECIP_UNIF or "
     "PRECIP_FILE must be specified.\n   The PRECIP_FILE card must be followed by the name of the "
     "precipitation\n   input data file.  If PRECIP_UNIF is specified, then the RAIN_DURATION\n   "
     "and RAIN_INTENSITY cards must also be given, followed by the proper values\n - You have "
     "specified spatially-uniform rainfall with either a zero\n   rate or duration.  Please check "
     "that your rain rate in mm/h or\n   rain duration in minutes are both non-zero.\n"},
    {12, b::appended, k::error,
     "Error: The number of X-windows plot ordinates {value1} is greater than the dimension of the "
     "array {value2}\n"},
    {13, b::fixed, k::error,
     "Error: The project file specifies X-Windows plotting, but does not specify what to "
     "plot.\nYou must include one or more of the following cards: XRAIN, XDEPTH, or XINFDEP\n"},
    {14, b::fixed, k::warning,
     "Warning: X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of "
     "channel flow depth, but does\nnot specify a channel routing method card.  This plotting "
     "routine\ncan only plot channel flow depth when using channel routing.  Plotting of\nchannel "
     "flow depth disabled.\nYou must include the one of the following cards: CHAN_EXPLIC to "
     "enable\nplotting of channel flow depth in an X-window.\n\n"},
    {15, b::fixed, k::error,
     "Error: The project file specifies X-Windows plotting, but does not specify how often to "
     "plot.\nYou must include the following card: X_FREQ  N, where N is the plotting frequency.\n"},
    {16, b::fixed, k::warning,
     "Warning: X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of "
     "infiltrated depth, but does\nnot specify an infiltration method card.  This plotting "
     "routine\ncurrently only plots infiltrated depth when using the Green & Ampt or\nGreen & Ampt "
     "with redistribution methods.  Plotting of infiltrated depth\ndisabled.\nYou must include the "
     "one of the following cards: INF_REDIST or GREEN_AMPT\nto enable plotting of infiltrated "
     "depth in an X-window.\n\n"},
    {17, b::fixed, k::warning,
     "X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of soil surface "
     "moisture, but\ndoes not specify an infiltration method card.  This plotting "
     "routine\ncurrently plots soil surface water content when using the Green & Ampt,\nGreen & "
     "Ampt with redistribution or Richards Equation.  Plotting of soil\nsurface water content "
     "disabled.\nYou must include the one of the following cards: INF_REDIST, GREEN_AMPT\nor "
     "INF_RICHARDS to enable plotting of surface water content in an X-window.\n\n"},
    {18, b::fixed, k::error,
     "Error: The project file specifies both plotting of cumulative infiltrated depth via "
     "the\nXINFDEP card and plotting of soil surface water content via the XSURF card.\nOnly one "
     "of the cards may be present in the project, because they are drawn\nin the same region of "
     "the X-Window.  Remove one of the cards.\n"},
    {19, b::fixed, k::error,
     "Error: Either your XWIN_WIDTH is less than 750 or XWIN_HEIGHT is less than 500 "
     "pixels.\nThese are the minimum values that allow legible plotting in the X-Window.  "
     "Make\nthe values in your project file at least as large as these lower limits.\nAdvanced "
     "apologies to those executing this program on a Palm Pilot.\n"},
    {20, b::fixed, k::error,
     "Error: For long-term simulations, you must specify the redistribution form\nof the Green and "
     "Ampt infiltration equation.  Redistribution requires\nvalues of pore distribution index and "
     "residual saturation in addition\nto the 4 standard Green and Ampt parameters (hydraulic "
     "conductivity,\ncapillary head, porosity, and initial soil moisture content).\n\nChange the "
     "infiltration option to Green & Ampt with redistribution\nand specify the 6 required "
     "parameters.\n"},
    {21, b::fixed, k::error,
     "Error: Albedo values not specified for long term simulation. Check project file.\n"},
    {22, b::fixed, k::error,
     "Error: Vegetation height values not specified for Penman-Montieth long term simulation.\n "
     "Check project file.\n"},
    {23, b::fixed, k::error,
     "Error: Transmission coeff. values not specified for Penman-Montieth long term simulation.\n "
     "Check project file.\n"},
    {24, b::fixed, k::error,
     "Error: tomatal resistance values not specified for Penman-Montieth long term simulation.\n "
     "Check project file.\n"},
    {25, b::fixed, k::error,
     "Error: Wilting point values not specified for Penman-Montieth long term simulation.\n Check "
     "project file.\n"},
    {26, b::fixed, k::error,
     "Error: You have specified both Green and Ampt and multi-layered\nsoil infiltration.  Please "
     "select only one in the \nproject file.\n"},
    {27, b::fixed, k::error,
     "Error: You have specified both redistribution and multi-layered\nsoil infiltration.  Please "
     "select only one in the \nproject file. \n"},
    {28, b::fixed, k::error,
     "Error: You have specified both Green and Ampt and Richards\nsoil infiltration.  Please "
     "select only one in the \nproject file. \n"},
    {29, b::fixed, k::error,
     "Error: You have specified both Green and Ampt and Richards\nsoil infiltration.  Please "
     "select only one in the \nproject file. \n"},
    {30, b::fixed, k::error,
     "Error: You have specified both redistribution and Richards\nsoil infiltration.  Please "
     "select only one in the \nproject file. \n"},
    {31, b::fixed, k::error,
     "Error: You have specified both Layered Soil and Richards\nsoil infiltration.  Please select "
     "only one in the \nproject file. \n"},
    {32, b::fixed, k::error,
     "Error: Groundwater cell vertical grid size not specified in project file.\nIf you are "
     "simulating the influence of the water table on Richards\nequation, you must put the "
     "AQUIFER_DELTA_Z card in the project file.\n"},
    {33, b::fixed, k::error,
     "Error: You have chosen both Green and Ampt and Redististribution\nChoose one or the other "
     "and try again\n"},
    {34, b::fixed, k::error,
     "Error: Both the drain and backwater channel initialization methods have been\nselected.  "
     "Only one method may be specified. \n"},
    {35, b::fixed, k::error,
     "Error: Preissmann implicit channel routing is not supported by VESKA.\nSelect explicit "
     "channel routing method. \n"},
    {36, b::fixed, k::error,
     "Error: Both the implicit and explicit channel routing methods have been\nselected.  Only one "
     "method may be specified. \n"},
    {37, b::fixed, k::error,
     "Error: Both the explicit and mesh channel routing methods have been\nselected.  Only one "
     "method may be specified.  Program terminated\n"},
    {38, b::fixed, k::warning,
     "You have specified both spatially-varied and uniform porosity for\ngroundwater soil using "
     "both the gw_unif_porosity and gw_porosity_map\nproject file cards. When multiple sources of "
     "parameters are specified highest resolution (maps) will be used.\n"},
    {39, b::fixed, k::warning,
     "Warning: You have specified neither spatially-varied, uniform, or mapping table porosity "
     "for\ngroundwater soil without using both the gw_unif_porosity and\ngw_porosity_map project "
     "file cards. Groundwater porosities will be the.\nsame as those in the last layer of your "
     "soil input table.\n"},
    {40, b::fixed, k::warning,
     "You have specified both spatially-varied and uniform hydraulic\nconductivity for groundwater "
     "soil using both the gw_unif_hycond and\ngw_hycond_map project file cards. When multiple "
     "sources of parameters are specified highest resolution (maps) will be used.\n"},
    {41, b::fixed, k::warning,
     "Warning: You have specified neither spatially-varied, uniform, or mapping table hydraulic "
     "\nconductivity for groundwater soil without using both the gw_unif_hycond\nand gw_hycond_map "
     "project file cards. Groundwater hydraulic conductivies \nwill be taken from the soil input "
     "table.\n"},
    {42, b::fixed, k::error,
     "Error: You have specified both groundwater routing and Sacramento soil moisture\naccounting. "
     " These two methods are mutually-exclusive.  Use one or the other.\n"},
    {43, b::fixed, k::error,
     "Error: You have specified that VESKA is being run within YRM, but you did\nnot specify the "
     "model(s) that are being co-run.  The present options are:\nPURV.  If you want to run with "
     "PURV for instance, you must place the PURV\nproject file card in the project file. \n"},
    {44, b::fixed, k::error,
     "Error: VESKA is running within YRM in event mode.  The YRM_EVENT_NUM card\nwas placed in the "
     "VESKA project file without an argument.  The\nYRM_EVENT_NUM card must be followed by a GINT "
     "GINT argument that specifies\nthe event number to be simulated.  If 'YRM_EVENT_NUM 0' is "
     "specified,\nthen VESKA writes out all available precip. events into the file "
     "named\nYRM_PRECIP.SUM, and terminates.  If the YRM_EVENT_NUM argument is greater than\n0, "
     "then that particular event is simulated.  Check the project file. \n"},
    {45, b::fixed, k::error,
     "Error: Groundwater simulations in VESKA within the YRM environment\nare not yet supported. "
     "\n"},
    {46, b::fixed, k::error,
     "Error: You have specified that VESKA is being run with PURV, but you did\nnot specify that "
     "VESKA is being run within the YRM environment.\nVESKA only runs with PURV in the YRM "
     "environment.  You must place the\nYRM project file card in the project file, and pay close "
     "attention to\nstart-up conditions. (e.g. YRM_EVENT_NUM card). \n"},
    {47, b::appended, k::error,
     "Error: Unable to open TROF data source {file_kind}, {file_name}.\n"},
    {48, b::appended, k::error,
     "Error: Can't open theta location output file: {file_name}\nYou specify the name of the "
     "output file which will contain the soil moisture\nordinates at the points specified in the "
     "file {file_kind}\nThis is done by using the OUT_THETA_LOCATION card in the project file.\n"},
    {49, b::appended, k::error,
     "Error: Can't open concentration location output file: {file_kind}\nYou specify the name of "
     "the output file which will contain the concentration\nordinates at the points specified in "
     "the file {file_name}\nThis is done by using the OUT_CON_LOCATION card in the project "
     "file.\n"},
    {50, b::appended, k::error,
     "Error: Can't open depth location output file: {file_kind}\nYou specify the name of the "
     "output file which will contain the depth\nordinates at the points specified in the file "
     "{file_name}\nThis is done by using the OUT_DEP_LOCATION card in the project file.\n"},
    {51, b::appended, k::error,
     "Error: Can't open hydrograph location output file: {file_kind}\nYou specify the name of the "
     "output file which will contain the hydrograph\nordinates at the points specified in the file "
     "{file_name}\nThis is done by using the OUT_HYD_LOCATION card in the project file.\n"},
    {52, b::fixed, k::error, "Error: Time step is 0 seconds.\n"},
    {53, b::fixed, k::error, "Error: Time step is greater than 60 seconds.\n"},
    {54, b::appended, k::error,
     "Error: The time step ({value1}) must be evenly divisible into 60 seconds.\n"},
    {55, b::fixed, k::warning,
     "Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n"},
    {56, b::fixed, k::error, "Error: Outlet slope not specified, is zero, or is negative.\n"},
    {57, b::fixed, k::error,
     "Error: Latitude and longitude of basin centroid required for long-term simulations.\nSpecify "
     "these in the project file using keywords 'latitude' and 'longitude'\n"},
    {58, b::fixed, k::error,
     "Error: GMT time offset required for long-term simulations.\nSpecify the offset in the "
     "project file using keyword 'GMT'\n"},
    {59, b::appended, k::error, "Error: Can't open output file: {file_name}\n"},
    {60, b::appended, k::error, "Error: Unable to open the TROF file {file_name} for output.\n"},
    {61, b::appended, k::error,
     "Error: Unable to open output data set group {file_name} for writing in the grid {file_kind} "
     "of the TROF file."},
    {62, b::appended, k::error, "Error: Unable to create {file_name} map in the TROF file\n"},
    {63, b::appended, k::error,
     "Error: Unable to open output data set group {file_name} for writing in the stream "
     "{file_kind} of the TROF file."},
    {64, b::appended, k::error, "Unable to open Mapping Table file: {file_name}\n"},
    {65, b::appended, k::error, "Unable to open index file {file_name}\n"},
    {66, b::appended, k::error,
     "Problem reading mapping table file -- no entries found in table {file_kind} (NUM_IDS is "
     "0)\n"},
    {67, b::appended, k::error,
     "There is a problem with the wetlands index map.  It contains\n{value1} ID's, while the "
     "mapping table file contains {value2} ID's.\nThe index map and mapping table file must have "
     "the same number\nof ID's. \n"},
    {68, b::fixed, k::error,
     "The number of wetland ids specified in the master table file \nis over 300!  This is highly "
     "unusual.  I'm bombing... in a   \ndazed and confused state.  So many wetlands!\n"},
    {69, b::fixed, k::error,
     "Error reading the contaminant transport tables in the mapping table file.\n"},
    {70, b::appended, k::error, "Unexpected end of file in file: {file_name}\n"},
    {71, b::appended, k::error,
     "Index ID exceeds table limit, file: {file_name} [row {value1}:col {value2}]\n"},
    {72, b::appended, k::error, "Incorrect number of rows and columns in map: {file_name}\n"},
    {73, b::appended, k::error, "Incorrect number of rows in map: {file_name}\n"},
    {74, b::appended, k::error, "Incorrect number of columns in map: {file_name}\n"},
    {75, b::appended, k::error,
     "Error: There were {value1} errors trying to open the nutrient output files.\nThe last error "
     "was: unable to open nutrient output file {file_name}.\n"},
    {76, b::appended, k::error,
     "Error: unable to open the aquatic environment file {file_name}.\n"},
    {77, b::appended, k::error,
     "Error: The header for the aquatic environment file is invalid or does not match \n the "
     "current version. \n The aquatic environment file specified is: {file_name}\n The header "
     "should be : {file_kind}"},
    {78, b::appended, k::error,
     "Error: An index [{value1}] in the aquatic environment table is greater than the\nnumber of "
     "IDs specified [{value2}]\n"},
    {79, b::appended, k::error,
     "Error: The NUTRIENTS card in the project file must be specified before the {file_kind} "
     "card\n"},
    {80, b::appended, k::error, "Error: Unable to open the nutrient file {file_name}\n"},
    {81, b::fixed, k::error, "Error: Unable to open the overland Aquatic Environment map.\n"},
    {82, b::fixed, k::error, "Error: Unable to open the nutrient summary file\n"},
    {83, b::fixed, k::error, "Error: Unable to open the overland pump file\n"},
    {84, b::fixed, k::error,
     "Error: The OV_BOUNDARY card has been specified in the project file but the \n       "
     "OVERLAND_BOUNDARY table was not found...\n"},
    {85, b::fixed, k::error,
     "Error: Incorrect usage of the RATING_CURVE card. It should be STRUCTTYPE RATING_CURVE \"elev "
     "series name\"\nThe elevation series is missing\n"},
    {86, b::fixed, k::error,
     "Error: The elevation series for a RATING_CURVE card is not found. Make sure that the "
     "elevation series\n file is in the project file before the channel input file and that the "
     "elevation series is defined."},
    {87, b::fixed, k::error,
     "Error: Incorrect usage of the SCHEDULED_RELEASE card. It should be STRUCTTYPE "
     "SCHEDULED_RELEASE \"time series name\"\nThe time series is missing\n"},
    {88, b::fixed, k::error,
     "Error: The time series for a SCHEDULED_RELEASE card is not found. Make sure that the time "
     "series\n file is in the project file before the channel input file and that the time series "
     "is defined."},
    {89, b::fixed, k::error,
     "Error: Incorrect usage of the RULE_CURVE card. It should be STRUCTTYPE RULE_CURVE \"elev "
     "series name\"\nThe elevation series is missing\n"},
    {90, b::fixed, k::error,
     "Error: The elevation series for a RULE_CURVE card is not found. Make sure that the elevation "
     "series\n file is in the project file before the channel input file and that the elevation "
     "series is defined."},
    {91, b::appended, k::error,
     "Error: The number of sediments specified in the SEDIMENTS table is {value1} while the number "
     "of sediments \nspecified in the SED_EROS_PROPS table is {value2}. The values must match.\n"},
    {92, b::fixed, k::error,
     "Error: Sediment transport specified but sediments table missing in the .cmt file.\n"},
    {93, b::fixed, k::error,
     "Error: Unable to read the soil erosion properties table from mapping table file\n"},
    {94, b::fixed, k::error,
     "Error: 0.0 values for roughness found. Check the roughness map/table\n"},
    {95, b::fixed, k::warning, "Warning: There are no segments in the LUMO segment map.\n"},
    {96, b::fixed, k::warning,
     "Warning: The VESKA to LUMO internal segment flux option is turned on\nBut there are no "
     "segments in the LUMO segment map or in the link-node to segment file.\n"},
    {97, b::fixed, k::error,
     "Error: In the LUMO internal stream flux to segment file, some link/node pairs \nrefer to a "
     "segment of 0 or a segment that is not in the segment map file.\n"},
    {98, b::appended, k::error,
     "Error: Unable to open the LUMO internal flux output file [{file_name}].\n"},
    {99, b::fixed, k::error,
     "Too many super-junctions (>1000!) in superlink.  Your network is too large.\n"},
    {100, b::fixed, k::error,
     "Too many nodes (>50!) in one link in superlink.  Your network is too large.\n"},
    {101, b::fixed, k::error,
     "Too many superlinks (>1000!) in superlink.  Your network is too large.\n"},
    {102, b::fixed, k::error, "Error in creating radar mapping to grid.\n"},
    {103, b::fixed, k::error,
     "Error: unable to read value for CALIB_COMP_DATA. Please provide one of DAILY, EVENT. \n"},
    {104, b::fixed, k::error,
     "Error: unable to read value for CALIB_OBJ_FUNC. Please provide one of RMSE, HMLE. \n"},
    {105, b::fixed, k::error,
     "Error: Calibration is turned on but one or more values for CALIB_COMP_DATA, CALIB_OBJ_FUNC "
     "are invalid.\n"},
    {106, b::appended, k::error,
     "Error: Unable to calibration observed data file (CALIB_OBS_DATA) : {file_name}.\n"},
    {107, b::fixed, k::error,
     "Error: Invalid header line in the observed data file. Should be OBS_DATA_FILE.\n"},
    {108, b::fixed, k::error,
     "Error: Invalid NUM_LOCATIONS line in the observed data file. \nIt should be the second line "
     "in the file.\n"},
    {109, b::fixed, k::error,
     "Error: Invalid NUM_DATA_POINTS line in the observed data file. \nIt should be the third line "
     "in the file.\n"},
    {110, b::fixed, k::error,
     "Error: The number of output locations in the observed data file \ndoes not match the number "
     "of output locations in the outlet \nhydrograph file.\n"},
    {111, b::fixed, k::error, "Error: Invalid data line in the observed data file. Check file.\n"},
    {112, b::fixed, k::error,
     "Error: More event/daily values in the observed data file than specified by the "
     "NUM_DATA_POINTS value. Check file.\n"},
    {113, b::fixed, k::error,
     "Error: A location number is not valid in the observed data file. Check file.\n"},
    {114, b::fixed, k::error,
     "Error: Reached end of observed data file before finding all of the data values. Check "
     "file.\n"},
    {115, b::appended, k::error, "Unable to open stream map file {file_name}\n"},
    {116, b::appended, k::error,
     "Stream map file does not use correct header (file: {file_name})\n"},
    {117, b::appended, k::error,
     "NLINKS or MAXNODES card in stream map file does not match channel input file (file: "
     "{file_name})\n"},
    {118, b::appended, k::error,
     "Error reading data from stream map file. Check to make sure that the correct number of "
     "\ndata points exist for each link. (file: {file_name})\n"},
    {119, b::appended, k::error,
     "Error: Nutrient constituent to use mapping table for input value but no mapping table exists "
     "(Grid): {file_kind}\n"},
    {120, b::appended, k::error,
     "Error: Nutrient constituent to use mapping table for input value but no mapping table exists "
     "(Stream): {file_kind}\n"},
    {121, b::fixed, k::error, "Error: Unable to open the stream Aquatic Environment map.\n"},
    {122, b::fixed, k::error, "no convergence in culvert critical depth routine\n"},
    {123, b::fixed, k::error, "arch culverts not yet supported in subroutine crit_calc() \n"},
    {124, b::fixed, k::error, "Root must be bracketed in ZBRENT\n"},
    {125, b::fixed, k::error, "Error: The number of contaminants is not a positive value.\n"},
    {126, b::fixed, k::error,
     "Error: the mapping table for the groundwater table is not set up correctly. Check index map "
     "file names.\n"},
    {127, b::appended, k::error,
     "Error: Stream head boundary time series ({file_kind}) can not be found. Check project "
     "file.\n"},
    {128, b::appended, k::error,
     "You are trying to simulate DLV soil dynamics without specifying a soil bulk density "
     "table.\n"},
    {130, b::fixed, k::error, "Error: unable to open the nutrient summary file.\n"},
    {131, b::fixed, k::error, "Error: Pipe invert must be above the bottom of the aquifer\n"},
    {132, b::appended, k::error,
     "You are trying to simulate Richards' Equation soil dynamics but without using a valid soil "
     "type index map.\nIndex map filename = {file_name}\n"},
    {133, b::fixed, k::error, "Error: NaN error in groundwater tile exchange\n"},
    {134, b::appended, k::error,
     "VESKA crashed during an update of Superlink, Check your Superlink/Supernode "
     "network/numbering {file_name}\n"},
    {135, b::fixed, k::error, "Error: observed data file improperly formatted.\n"},
    {136, b::appended, k::error,
     "You are trying to simulate MLGA soil dynamics but without using a valid soil type index "
     "map.\nIndex map filename = {file_name}\n"},
    {137, b::appended, k::error,
     "Your subsurface networks drains to channels [in Drain Outlet{file_kind}] but you do not have "
     "channel routing enabled.\n"},
    {138, b::appended, k::error,
     "You have specified TOPO_INDEX in your VESKA project file.\nAfter 1000 iterative passes "
     "through the DEM to calculate\nthe topographic index map, the routine has not "
     "succeeded.\nThis is rediculous.  Your DEM must be of very poor quality.\nPlease make your "
     "DEM more representative of nature in terms\nof flow paths, removing digital dams and pits.  "
     "If you do not\nwant to do this, you can remove the TOPO_INDEX card from your\nVESKA project "
     "file, and the VESKA Sacramento Routine will the\nsimply put its output into the channels "
     "uniformly.\n"},
    {139, b::appended, k::error,
     "Can't open debug file in produce upslope area in conceptual GW routine.\n"},
    {140, b::appended, k::error,
     "You have specified TOPO_INDEX in your VESKA project file.\nAfter 1000 iterative passes "
     "through the DEM to calculate\nthe topographic index map, the routine has not "
     "succeeded.\nThis is rediculous.  Your DEM must be of very poor quality.\nPlease make your "
     "DEM more representative of nature in terms\nof flow paths, removing digital dams and pits.  "
     "If you do not\nwant to do this, you can remove the TOPO_INDEX card from your\nVESKA project "
     "file, and the VESKA Sacramento Routine will the\nsimply put its output into the channels "
     "uniformly.\n"},
    {141, b::appended, k::error,
     "There is a problem with your channel source input file.  VESKA cannot\nfind the point source "
     "location card.  Check the format of your channel source file"},
    {142, b::appended, k::error,
     "There is a problem with your channel source input file.  VESKA cannot\nfind the number of "
     "timed changes to your point inputs.  Check the format of your channel source file"},
    {143, b::appended, k::error,
     "There is a problem with your channel source input file.  VESKA cannot\nfind the first card.  "
     "Check the format of your channel source file"},
    {144, b::appended, k::error,
     "The specified Sacramento model input parameter file does not\nhave the proper header: "
     "VESKA_SACRAMENTO \n"},
    {145, b::appended, k::error,
     "Duplicate cards read in Sacramento parameter file.\nThere should be only 21 different cards "
     "in the file\nwith no duplicates.\n"},
    {146, b::appended, k::error,
     "Warning: topodex routine has computed a negative topodex value\nCheck your input elevation "
     "file for large flat areas with\neither the exact same elevation or nearly so (~0.0000x)\nIf "
     "you do not want to do this, you can remove the TOPO_INDEX card from your\nVESKA project "
     "file, and the VESKA Sacramento Routine will the\nsimply put its output into the channels "
     "uniformly.\n"},
    {147, b::appended, k::error,
     "Premature end-of-file in the lowspot input file.\nNo SPOT cards encountered before end of "
     "file.\n"},
    {200, b::appended, k::fatal,
     "Premature end-of-file in the channel input file.\nThe channel input file does not contain "
     "all the required parameter cards.\nThese include: ALPHA, BETA, THETA, DX, LINKS, and "
     "MAXNODES.\nRepair your channel input file and try again.  These cards must appear at\nThe "
     "beginning of the file before and COORD or LINK cards.\nProgram termanated due to invalid "
     "channel input file {file_name}\n"},
    {300, b::appended, k::fatal,
     "Program termanated due to NaN in the non-SUPERLINK drain system {file_name}\n"},
    {301, b::appended, k::clears, ""},
    {400, b::appended, k::fatal, ""},
};

// Finds the row whose code equals the given one, or returns null if the table has none, so callers
// must test the result before using it. The pointer leads into the constant table: it stays valid
// for the whole run and must not be freed. Halving the range keeps the search to about eight
// comparisons for the 150 or so rows.
const catalogue_row* row_of(int64_t code) {
  // One past the last row. The search returns this position for a code above the last one, such as
  // 401, so it serves both as the limit and as the sign that nothing was found; it must not be
  // dereferenced.
  const auto* end = std::end(kCatalogue);
  // Finds the first row whose code is not less than the one sought, which need not be an exact
  // match: 54 gives row 54, 129 gives row 130, and 0 or a negative code gives row 1. The
  // comparison takes a row on the left and a plain number on the right, the order in which
  // lower_bound passes its arguments, so no dummy row has to be made for the search.
  const auto* row = std::lower_bound(std::begin(kCatalogue), end, code,
                                     [](const catalogue_row& r, int64_t c) { return r.code < c; });
  // The end test must come first, since the second test reads the row. It is the second that turns
  // a near hit into a miss: for 148 the search stops at row 200, the codes differ and the result
  // is null.
  return row != end && row->code == code ? row : nullptr;
}

// Copies a fixed-size character field of the record into a string. Taking the array by reference
// lets the compiler deduce its size N, so the bound follows if the field sizes in err_struct
// change; a plain pointer would not match this template.
template <std::size_t N>
std::string field(const char (&text)[N]) {
  // The scan ends at the terminator or after N characters, whichever comes first. The setters of
  // err_struct terminate the fields, but the fields are public and can also be filled directly,
  // and with the bound a full array without a terminator is still read only within its own size.
  return std::string(text, strnlen(text, N));
}

// The value of the record field a placeholder names.
std::string placeholder_value(std::string_view name, const err_struct& e) {
  // The name arrives without its braces and is compared exactly, so case and spaces count:
  // "File_Kind" or "file_kind " would not match.
  if (name == "file_kind") return field(e.file_kind);
  if (name == "file_name") return field(e.file_name);
  // Numbers are written in plain decimal, with a minus sign if negative and no padding. With
  // value1 = 7, code 54 reads "The time step (7) must be evenly divisible into 60 seconds."
  if (name == "value1") return std::to_string(e.value1);
  if (name == "value2") return std::to_string(e.value2);
  // A name that matches nothing yields an empty string, so the placeholder disappears from the
  // message, braces included, and nothing reports it. The record's value3 and value4 have no
  // branch here: "{value3}" in a text would vanish in this way. A new kind of placeholder needs
  // its own branch above.
  return std::string();
}

// Builds the final text in one pass from left to right, alternating between a stretch of plain
// text and the value of the placeholder that follows it. Inserted values go straight to the output
// and are not searched again, so a file name that itself contains "{value1}" is shown as it is.
// There is no escape for a brace: in a table text, an opening brace with a closing one somewhere
// after it is taken as a placeholder.
std::string rendered(std::string_view text, const err_struct& e) {
  std::string out;
  // Start of the part of the text not yet handled. At the top of each pass everything before it
  // has been copied or replaced in out, which is what lets the loop stop at any pass and leave the
  // remainder to the last append.
  std::size_t at = 0;
  // Ends the loop when a placeholder was the last thing in the text; an empty text does not enter
  // it at all. A text with anything after its last placeholder leaves through a break instead.
  while (at < text.size()) {
    // Searching from at, not from the start, skips the placeholders already replaced. In the text
    // of code 59, "Error: Can't open output file: {file_name}" and a newline, the brace is found
    // at 31.
    const std::size_t open = text.find('{', at);
    // No placeholder is left. Texts without any, as in many fixed entries, leave here on the first
    // pass and are copied whole by the last append.
    if (open == std::string_view::npos) break;
    // Starts at the opening brace, so a closing brace earlier in the plain text is not mistaken
    // for its partner. For code 59 this finds position 41.
    const std::size_t close = text.find('}', open);
    // An opening brace that is never closed is ordinary text. Since at has not moved in this pass,
    // the last append copies the stretch before the brace, the brace and all that follows it.
    if (close == std::string_view::npos) break;
    // Copies the plain text before the placeholder, 31 characters for code 59. The length is zero
    // when the text begins with a placeholder or when two of them touch, and then nothing is
    // added.
    out.append(text.substr(at, open - at));
    // Cuts out the name between the braces: with 31 and 41 it takes 41 - 31 - 1 = 9 characters
    // from position 32, "file_name". An empty pair of braces gives a name of length zero, which
    // counts as unknown and adds nothing.
    out += placeholder_value(text.substr(open + 1, close - open - 1), e);
    // Continues just behind the closing brace, at 42 for code 59. This is always beyond the old
    // position, so each pass makes progress and the loop must end.
    at = close + 1;
  }
  // Adds whatever follows the last placeholder, for code 59 the single newline at position 42 of
  // 43 characters. substr accepts a start equal to the length and then returns an empty view,
  // which covers a text ending in a placeholder; a start beyond the length would throw, and the
  // min keeps the position within that limit.
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

}  // namespace

// Gives the issuing rules of a code without building its text, so it costs one search and no
// string. main_err calls it for whatever code the record holds, including 0, which has no row, so
// a miss has to be an ordinary result here and not a failure.
catalogue_entry catalogue_lookup(int64_t code) {
  const catalogue_row* row = row_of(code);
  // The two rules are copied out of the row, so callers never see the table's own type. A code
  // without a row gets a default-constructed entry, and its default members then decide what
  // main_err does with it.
  return row != nullptr ? catalogue_entry{row->build, row->kind} : catalogue_entry{};
}

// Returns the finished text of a code, or an empty string if it has no row. The accumulated
// message is not part of the result; main_err joins the two according to the build rule. The code
// is passed separately from the record, so the function does not look at err.code and can render a
// message other than the pending one.
std::string catalogue_text(int64_t code, const err_struct& err) {
  const catalogue_row* row = row_of(code);
  // The fields are read at this moment and nothing is cached, so a reporter has to store the file
  // texts and values before main_err runs. A change made afterwards shows only in a text that is
  // rendered again.
  return row != nullptr ? rendered(row->text, err) : std::string();
}

// Tells whether the record holds something that should stop the caller, either a stop request
// already made or a code that is more than a warning. It can be asked before or after main_err:
// code 54 counts before, through its class, and after, through stop. Code 55, a warning, does not
// count before as long as stop is 0, nor after, since main_err sets stop back to 0 and keeps the
// code. Code 301 counts until main_err has cleared it.
bool error_pending(const err_struct& err) {
  // A stop request wins whatever the code says: with stop at 1 the answer is true even when the
  // code is 0 or belongs to a warning.
  if (err.stop != 0) return true;
  // Code 0 means that nothing is recorded and has no row; without the first test its answer would
  // depend on the class of a default-constructed entry. Every class but warning counts as pending,
  // so a class added later would count too unless it is excluded here.
  return err.code != 0 && catalogue_lookup(err.code).kind != catalogue_class::warning;
}
