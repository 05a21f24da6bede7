#include "error_catalogue.h"

#include <cstring>
#include <string>

#include "err_struct.h"

namespace {

std::string number(int64_t value) { return std::to_string(value); }

template <std::size_t N>
std::string field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

// Texts of the numbered messages, piece by piece; appended text and code 4 put the
// record's values and file texts between their pieces.
std::string entry_text(int64_t code, const err_struct& e) {
  switch (code) {
    case 1:
      return "Error: Can't open file debug.out\n";
    case 2:
      return "Error: You must give the name of a valid VESKA project file as a command "
             "line\nargument.\n";
    case 3:
      return "Error: The specified project file was not found.\n";
    case 4:
      return std::string("\nError: Unable to open ") + field(e.file_kind) +
             " file.\n  (File: " + field(e.file_name) + ")\n";
    case 5:
      return "Error: VESKA not compiled with TROF, but TROF file format specified\n";
    case 6:
      return "Error: You have specified both spatially-varied and uniform Manning roughness\nusing "
             "both the ROUGHNESS and MANNING_N project file cards.  Only one of\nthese may be "
             "specified.  Select only one option.\n";
    case 7:
      return "Error: You have specified both the Penman Montieth and "
             "Deardorff\nevapo-transpiration calculation methods.  Only one may be \nspecified for "
             "long-term simulations.  Select only one method.\n";
    case 8:
      return "Error: You have specified two of either the Surface Airways, SAMSON, or "
             "OKB\nhydromet. file input type.  Only one file type may be specified for GINT-\nterm "
             "simulations.  Select only one method.  Check your project file.\n";
    case 9:
      return "Error: You have specified neither the Penman Montieth or "
             "Deardorff\nevapo-transpiration calculation methods.  One method must be \nspecified "
             "for long-term simulations.  Select only one method.\n";
    case 10:
      return "Error: You have specified both a rain gage file, and uniform rainfall\noptions.  "
             "These options are mutually exclusive.  Please select\nonly one option.\n";
    case 11:
      return "Error: You have an error in your input due to one of the following:\n\n - You have "
             "not specified a precipitation card in your project file.\n   One of either "
             "PRECIP_UNIF or PRECIP_FILE must be specified.\n   The PRECIP_FILE card must be "
             "followed by the name of the precipitation\n   input data file.  If PRECIP_UNIF is "
             "specified, then the RAIN_DURATION\n   and RAIN_INTENSITY cards must also be given, "
             "followed by the proper values\n - You have specified spatially-uniform rainfall with "
             "either a zero\n   rate or duration.  Please check that your rain rate in mm/h or\n   "
             "rain duration in minutes are both non-zero.\n";
    case 12:
      return std::string("Error: The number of X-windows plot ordinates ") + number(e.value1) +
             " is greater than the dimension of the array " + number(e.value2) + "\n";
    case 13:
      return "Error: The project file specifies X-Windows plotting, but does not specify what to "
             "plot.\nYou must include one or more of the following cards: XRAIN, XDEPTH, or "
             "XINFDEP\n";
    case 14:
      return "Warning: X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting "
             "of channel flow depth, but does\nnot specify a channel routing method card.  This "
             "plotting routine\ncan only plot channel flow depth when using channel routing.  "
             "Plotting of\nchannel flow depth disabled.\nYou must include the one of the following "
             "cards: CHAN_EXPLIC to enable\nplotting of channel flow depth in an X-window.\n\n";
    case 15:
      return "Error: The project file specifies X-Windows plotting, but does not specify how often "
             "to plot.\nYou must include the following card: X_FREQ  N, where N is the plotting "
             "frequency.\n";
    case 16:
      return "Warning: X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting "
             "of infiltrated depth, but does\nnot specify an infiltration method card.  This "
             "plotting routine\ncurrently only plots infiltrated depth when using the Green & Ampt "
             "or\nGreen & Ampt with redistribution methods.  Plotting of infiltrated "
             "depth\ndisabled.\nYou must include the one of the following cards: INF_REDIST or "
             "GREEN_AMPT\nto enable plotting of infiltrated depth in an X-window.\n\n";
    case 17:
      return "X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of soil "
             "surface moisture, but\ndoes not specify an infiltration method card.  This plotting "
             "routine\ncurrently plots soil surface water content when using the Green & "
             "Ampt,\nGreen & Ampt with redistribution or Richards Equation.  Plotting of "
             "soil\nsurface water content disabled.\nYou must include the one of the following "
             "cards: INF_REDIST, GREEN_AMPT\nor INF_RICHARDS to enable plotting of surface water "
             "content in an X-window.\n\n";
    case 18:
      return "Error: The project file specifies both plotting of cumulative infiltrated depth via "
             "the\nXINFDEP card and plotting of soil surface water content via the XSURF "
             "card.\nOnly one of the cards may be present in the project, because they are "
             "drawn\nin the same region of the X-Window.  Remove one of the cards.\n";
    case 19:
      return "Error: Either your XWIN_WIDTH is less than 750 or XWIN_HEIGHT is less than 500 "
             "pixels.\nThese are the minimum values that allow legible plotting in the X-Window.  "
             "Make\nthe values in your project file at least as large as these lower "
             "limits.\nAdvanced apologies to those executing this program on a Palm Pilot.\n";
    case 20:
      return "Error: For long-term simulations, you must specify the redistribution form\nof the "
             "Green and Ampt infiltration equation.  Redistribution requires\nvalues of pore "
             "distribution index and residual saturation in addition\nto the 4 standard Green and "
             "Ampt parameters (hydraulic conductivity,\ncapillary head, porosity, and initial soil "
             "moisture content).\n\nChange the infiltration option to Green & Ampt with "
             "redistribution\nand specify the 6 required parameters.\n";
    case 21:
      return "Error: Albedo values not specified for long term simulation. Check project file.\n";
    case 22:
      return "Error: Vegetation height values not specified for Penman-Montieth long term "
             "simulation.\n Check project file.\n";
    case 23:
      return "Error: Transmission coeff. values not specified for Penman-Montieth long term "
             "simulation.\n Check project file.\n";
    case 24:
      return "Error: tomatal resistance values not specified for Penman-Montieth long term "
             "simulation.\n Check project file.\n";
    case 25:
      return "Error: Wilting point values not specified for Penman-Montieth long term "
             "simulation.\n Check project file.\n";
    case 26:
      return "Error: You have specified both Green and Ampt and multi-layered\nsoil infiltration.  "
             "Please select only one in the \nproject file.\n";
    case 27:
      return "Error: You have specified both redistribution and multi-layered\nsoil infiltration.  "
             "Please select only one in the \nproject file. \n";
    case 28:
      return "Error: You have specified both Green and Ampt and Richards\nsoil infiltration.  "
             "Please select only one in the \nproject file. \n";
    case 29:
      return "Error: You have specified both Green and Ampt and Richards\nsoil infiltration.  "
             "Please select only one in the \nproject file. \n";
    case 30:
      return "Error: You have specified both redistribution and Richards\nsoil infiltration.  "
             "Please select only one in the \nproject file. \n";
    case 31:
      return "Error: You have specified both Layered Soil and Richards\nsoil infiltration.  Please "
             "select only one in the \nproject file. \n";
    case 32:
      return "Error: Groundwater cell vertical grid size not specified in project file.\nIf you "
             "are simulating the influence of the water table on Richards\nequation, you must put "
             "the AQUIFER_DELTA_Z card in the project file.\n";
    case 33:
      return "Error: You have chosen both Green and Ampt and Redististribution\nChoose one or the "
             "other and try again\n";
    case 34:
      return "Error: Both the drain and backwater channel initialization methods have "
             "been\nselected.  Only one method may be specified. \n";
    case 35:
      return "Error: Preissmann implicit channel routing is not supported by VESKA.\nSelect "
             "explicit channel routing method. \n";
    case 36:
      return "Error: Both the implicit and explicit channel routing methods have been\nselected.  "
             "Only one method may be specified. \n";
    case 37:
      return "Error: Both the explicit and mesh channel routing methods have been\nselected.  Only "
             "one method may be specified.  Program terminated\n";
    case 38:
      return "You have specified both spatially-varied and uniform porosity for\ngroundwater soil "
             "using both the gw_unif_porosity and gw_porosity_map\nproject file cards. When "
             "multiple sources of parameters are specified highest resolution (maps) will be "
             "used.\n";
    case 39:
      return "Warning: You have specified neither spatially-varied, uniform, or mapping table "
             "porosity for\ngroundwater soil without using both the gw_unif_porosity "
             "and\ngw_porosity_map project file cards. Groundwater porosities will be the.\nsame "
             "as those in the last layer of your soil input table.\n";
    case 40:
      return "You have specified both spatially-varied and uniform hydraulic\nconductivity for "
             "groundwater soil using both the gw_unif_hycond and\ngw_hycond_map project file "
             "cards. When multiple sources of parameters are specified highest resolution (maps) "
             "will be used.\n";
    case 41:
      return "Warning: You have specified neither spatially-varied, uniform, or mapping table "
             "hydraulic \nconductivity for groundwater soil without using both the "
             "gw_unif_hycond\nand gw_hycond_map project file cards. Groundwater hydraulic "
             "conductivies \nwill be taken from the soil input table.\n";
    case 42:
      return "Error: You have specified both groundwater routing and Sacramento soil "
             "moisture\naccounting.  These two methods are mutually-exclusive.  Use one or the "
             "other.\n";
    case 43:
      return "Error: You have specified that VESKA is being run within YRM, but you did\nnot "
             "specify the model(s) that are being co-run.  The present options are:\nPURV.  If you "
             "want to run with PURV for instance, you must place the PURV\nproject file card in "
             "the project file. \n";
    case 44:
      return "Error: VESKA is running within YRM in event mode.  The YRM_EVENT_NUM card\nwas "
             "placed in the VESKA project file without an argument.  The\nYRM_EVENT_NUM card must "
             "be followed by a GINT GINT argument that specifies\nthe event number to be "
             "simulated.  If 'YRM_EVENT_NUM 0' is specified,\nthen VESKA writes out all available "
             "precip. events into the file named\nYRM_PRECIP.SUM, and terminates.  If the "
             "YRM_EVENT_NUM argument is greater than\n0, then that particular event is simulated.  "
             "Check the project file. \n";
    case 45:
      return "Error: Groundwater simulations in VESKA within the YRM environment\nare not yet "
             "supported. \n";
    case 46:
      return "Error: You have specified that VESKA is being run with PURV, but you did\nnot "
             "specify that VESKA is being run within the YRM environment.\nVESKA only runs with "
             "PURV in the YRM environment.  You must place the\nYRM project file card in the "
             "project file, and pay close attention to\nstart-up conditions. (e.g. YRM_EVENT_NUM "
             "card). \n";
    case 47:
      return std::string("Error: Unable to open TROF data source ") + field(e.file_kind) + ", " +
             field(e.file_name) + ".\n";
    case 48:
      return std::string("Error: Can't open theta location output file: ") + field(e.file_name) +
             "\nYou specify the name of the output file which will contain the soil "
             "moisture\nordinates at the points specified in the file " +
             field(e.file_kind) +
             "\nThis is done by using the OUT_THETA_LOCATION card in the project file.\n";
    case 49:
      return std::string("Error: Can't open concentration location output file: ") +
             field(e.file_kind) +
             "\nYou specify the name of the output file which will contain the "
             "concentration\nordinates at the points specified in the file " +
             field(e.file_name) +
             "\nThis is done by using the OUT_CON_LOCATION card in the project file.\n";
    case 50:
      return std::string("Error: Can't open depth location output file: ") + field(e.file_kind) +
             "\nYou specify the name of the output file which will contain the depth\nordinates at "
             "the points specified in the file " +
             field(e.file_name) +
             "\nThis is done by using the OUT_DEP_LOCATION card in the project file.\n";
    case 51:
      return std::string("Error: Can't open hydrograph location output file: ") +
             field(e.file_kind) +
             "\nYou specify the name of the output file which will contain the "
             "hydrograph\nordinates at the points specified in the file " +
             field(e.file_name) +
             "\nThis is done by using the OUT_HYD_LOCATION card in the project file.\n";
    case 52:
      return "Error: Time step is 0 seconds.\n";
    case 53:
      return "Error: Time step is greater than 60 seconds.\n";
    case 54:
      return std::string("Error: The time step (") + number(e.value1) +
             ") must be evenly divisible into 60 seconds.\n";
    case 55:
      return "Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n";
    case 56:
      return "Error: Outlet slope not specified, is zero, or is negative.\n";
    case 57:
      return "Error: Latitude and longitude of basin centroid required for long-term "
             "simulations.\nSpecify these in the project file using keywords 'latitude' and "
             "'longitude'\n";
    case 58:
      return "Error: GMT time offset required for long-term simulations.\nSpecify the offset in "
             "the project file using keyword 'GMT'\n";
    case 59:
      return std::string("Error: Can't open output file: ") + field(e.file_name) + "\n";
    case 60:
      return std::string("Error: Unable to open the TROF file ") + field(e.file_name) +
             " for output.\n";
    case 61:
      return std::string("Error: Unable to open output data set group ") + field(e.file_name) +
             " for writing in the grid " + field(e.file_kind) + " of the TROF file.";
    case 62:
      return std::string("Error: Unable to create ") + field(e.file_name) +
             " map in the TROF file\n";
    case 63:
      return std::string("Error: Unable to open output data set group ") + field(e.file_name) +
             " for writing in the stream " + field(e.file_kind) + " of the TROF file.";
    case 64:
      return std::string("Unable to open Mapping Table file: ") + field(e.file_name) + "\n";
    case 65:
      return std::string("Unable to open index file ") + field(e.file_name) + "\n";
    case 66:
      return std::string("Problem reading mapping table file -- no entries found in table ") +
             field(e.file_kind) + " (NUM_IDS is 0)\n";
    case 67:
      return std::string("There is a problem with the wetlands index map.  It contains\n") +
             number(e.value1) + " ID's, while the mapping table file contains " + number(e.value2) +
             " ID's.\nThe index map and mapping table file must have the same number\nof ID's. \n";
    case 68:
      return "The number of wetland ids specified in the master table file \nis over 300!  This is "
             "highly unusual.  I'm bombing... in a   \ndazed and confused state.  So many "
             "wetlands!\n";
    case 69:
      return "Error reading the contaminant transport tables in the mapping table file.\n";
    case 70:
      return std::string("Unexpected end of file in file: ") + field(e.file_name) + "\n";
    case 71:
      return std::string("Index ID exceeds table limit, file: ") + field(e.file_name) + " [row " +
             number(e.value1) + ":col " + number(e.value2) + "]\n";
    case 72:
      return std::string("Incorrect number of rows and columns in map: ") + field(e.file_name) +
             "\n";
    case 73:
      return std::string("Incorrect number of rows in map: ") + field(e.file_name) + "\n";
    case 74:
      return std::string("Incorrect number of columns in map: ") + field(e.file_name) + "\n";
    case 75:
      return std::string("Error: There were ") + number(e.value1) +
             " errors trying to open the nutrient output files.\nThe last error was: unable to "
             "open nutrient output file " +
             field(e.file_name) + ".\n";
    case 76:
      return std::string("Error: unable to open the aquatic environment file ") +
             field(e.file_name) + ".\n";
    case 77:
      return std::string(
                 "Error: The header for the aquatic environment file is invalid or does not match "
                 "\n the current version. \n The aquatic environment file specified is: ") +
             field(e.file_name) + "\n The header should be : " + field(e.file_kind);
    case 78:
      return std::string("Error: An index [") + number(e.value1) +
             "] in the aquatic environment table is greater than the\nnumber of IDs specified [" +
             number(e.value2) + "]\n";
    case 79:
      return std::string(
                 "Error: The NUTRIENTS card in the project file must be specified before the ") +
             field(e.file_kind) + " card\n";
    case 80:
      return std::string("Error: Unable to open the nutrient file ") + field(e.file_name) + "\n";
    case 81:
      return "Error: Unable to open the overland Aquatic Environment map.\n";
    case 82:
      return "Error: Unable to open the nutrient summary file\n";
    case 83:
      return "Error: Unable to open the overland pump file\n";
    case 84:
      return "Error: The OV_BOUNDARY card has been specified in the project file but the \n       "
             "OVERLAND_BOUNDARY table was not found...\n";
    case 85:
      return "Error: Incorrect usage of the RATING_CURVE card. It should be STRUCTTYPE "
             "RATING_CURVE \"elev series name\"\nThe elevation series is missing\n";
    case 86:
      return "Error: The elevation series for a RATING_CURVE card is not found. Make sure that the "
             "elevation series\n file is in the project file before the channel input file and "
             "that the elevation series is defined.";
    case 87:
      return "Error: Incorrect usage of the SCHEDULED_RELEASE card. It should be STRUCTTYPE "
             "SCHEDULED_RELEASE \"time series name\"\nThe time series is missing\n";
    case 88:
      return "Error: The time series for a SCHEDULED_RELEASE card is not found. Make sure that the "
             "time series\n file is in the project file before the channel input file and that the "
             "time series is defined.";
    case 89:
      return "Error: Incorrect usage of the RULE_CURVE card. It should be STRUCTTYPE RULE_CURVE "
             "\"elev series name\"\nThe elevation series is missing\n";
    case 90:
      return "Error: The elevation series for a RULE_CURVE card is not found. Make sure that the "
             "elevation series\n file is in the project file before the channel input file and "
             "that the elevation series is defined.";
    case 91:
      return std::string("Error: The number of sediments specified in the SEDIMENTS table is ") +
             number(e.value1) +
             " while the number of sediments \nspecified in the SED_EROS_PROPS table is " +
             number(e.value2) + ". The values must match.\n";
    case 92:
      return "Error: Sediment transport specified but sediments table missing in the .cmt file.\n";
    case 93:
      return "Error: Unable to read the soil erosion properties table from mapping table file\n";
    case 94:
      return "Error: 0.0 values for roughness found. Check the roughness map/table\n";
    case 95:
      return "Warning: There are no segments in the LUMO segment map.\n";
    case 96:
      return "Warning: The VESKA to LUMO internal segment flux option is turned on\nBut there are "
             "no segments in the LUMO segment map or in the link-node to segment file.\n";
    case 97:
      return "Error: In the LUMO internal stream flux to segment file, some link/node pairs "
             "\nrefer to a segment of 0 or a segment that is not in the segment map file.\n";
    case 98:
      return std::string("Error: Unable to open the LUMO internal flux output file [") +
             field(e.file_name) + "].\n";
    case 99:
      return "Too many super-junctions (>1000!) in superlink.  Your network is too large.\n";
    case 100:
      return "Too many nodes (>50!) in one link in superlink.  Your network is too large.\n";
    case 101:
      return "Too many superlinks (>1000!) in superlink.  Your network is too large.\n";
    case 102:
      return "Error in creating radar mapping to grid.\n";
    case 103:
      return "Error: unable to read value for CALIB_COMP_DATA. Please provide one of DAILY, EVENT. "
             "\n";
    case 104:
      return "Error: unable to read value for CALIB_OBJ_FUNC. Please provide one of RMSE, HMLE. \n";
    case 105:
      return "Error: Calibration is turned on but one or more values for CALIB_COMP_DATA, "
             "CALIB_OBJ_FUNC are invalid.\n";
    case 106:
      return std::string("Error: Unable to calibration observed data file (CALIB_OBS_DATA) : ") +
             field(e.file_name) + ".\n";
    case 107:
      return "Error: Invalid header line in the observed data file. Should be OBS_DATA_FILE.\n";
    case 108:
      return "Error: Invalid NUM_LOCATIONS line in the observed data file. \nIt should be the "
             "second line in the file.\n";
    case 109:
      return "Error: Invalid NUM_DATA_POINTS line in the observed data file. \nIt should be the "
             "third line in the file.\n";
    case 110:
      return "Error: The number of output locations in the observed data file \ndoes not match the "
             "number of output locations in the outlet \nhydrograph file.\n";
    case 111:
      return "Error: Invalid data line in the observed data file. Check file.\n";
    case 112:
      return "Error: More event/daily values in the observed data file than specified by the "
             "NUM_DATA_POINTS value. Check file.\n";
    case 113:
      return "Error: A location number is not valid in the observed data file. Check file.\n";
    case 114:
      return "Error: Reached end of observed data file before finding all of the data values. "
             "Check file.\n";
    case 115:
      return std::string("Unable to open stream map file ") + field(e.file_name) + "\n";
    case 116:
      return std::string("Stream map file does not use correct header (file: ") +
             field(e.file_name) + ")\n";
    case 117:
      return std::string(
                 "NLINKS or MAXNODES card in stream map file does not match channel input file "
                 "(file: ") +
             field(e.file_name) + ")\n";
    case 118:
      return std::string(
                 "Error reading data from stream map file. Check to make sure that the correct "
                 "number of \ndata points exist for each link. (file: ") +
             field(e.file_name) + ")\n";
    case 119:
      return std::string(
                 "Error: Nutrient constituent to use mapping table for input value but no mapping "
                 "table exists (Grid): ") +
             field(e.file_kind) + "\n";
    case 120:
      return std::string(
                 "Error: Nutrient constituent to use mapping table for input value but no mapping "
                 "table exists (Stream): ") +
             field(e.file_kind) + "\n";
    case 121:
      return "Error: Unable to open the stream Aquatic Environment map.\n";
    case 122:
      return "no convergence in culvert critical depth routine\n";
    case 123:
      return "arch culverts not yet supported in subroutine crit_calc() \n";
    case 124:
      return "Root must be bracketed in ZBRENT\n";
    case 125:
      return "Error: The number of contaminants is not a positive value.\n";
    case 126:
      return "Error: the mapping table for the groundwater table is not set up correctly. Check "
             "index map file names.\n";
    case 127:
      return std::string("Error: Stream head boundary time series (") + field(e.file_kind) +
             ") can not be found. Check project file.\n";
    case 128:
      return "You are trying to simulate DLV soil dynamics without specifying a soil bulk density "
             "table.\n";
    case 130:
      return "Error: unable to open the nutrient summary file.\n";
    case 131:
      return "Error: Pipe invert must be above the bottom of the aquifer\n";
    case 132:
      return std::string(
                 "You are trying to simulate Richards' Equation soil dynamics but without using a "
                 "valid soil type index map.\nIndex map filename = ") +
             field(e.file_name) + "\n";
    case 133:
      return "Error: NaN error in groundwater tile exchange\n";
    case 134:
      return std::string(
                 "VESKA crashed during an update of Superlink, Check your Superlink/Supernode "
                 "network/numbering ") +
             field(e.file_name) + "\n";
    case 135:
      return "Error: observed data file improperly formatted.\n";
    case 136:
      return std::string(
                 "You are trying to simulate MLGA soil dynamics but without using a valid soil "
                 "type index map.\nIndex map filename = ") +
             field(e.file_name) + "\n";
    case 137:
      return std::string("Your subsurface networks drains to channels [in Drain Outlet") +
             field(e.file_kind) + "] but you do not have channel routing enabled.\n";
    case 138:
      return "You have specified TOPO_INDEX in your VESKA project file.\nAfter 1000 iterative "
             "passes through the DEM to calculate\nthe topographic index map, the routine has not "
             "succeeded.\nThis is rediculous.  Your DEM must be of very poor quality.\nPlease make "
             "your DEM more representative of nature in terms\nof flow paths, removing digital "
             "dams and pits.  If you do not\nwant to do this, you can remove the TOPO_INDEX card "
             "from your\nVESKA project file, and the VESKA Sacramento Routine will the\nsimply put "
             "its output into the channels uniformly.\n";
    case 139:
      return "Can't open debug file in produce upslope area in conceptual GW routine.\n";
    case 140:
      return "You have specified TOPO_INDEX in your VESKA project file.\nAfter 1000 iterative "
             "passes through the DEM to calculate\nthe topographic index map, the routine has not "
             "succeeded.\nThis is rediculous.  Your DEM must be of very poor quality.\nPlease make "
             "your DEM more representative of nature in terms\nof flow paths, removing digital "
             "dams and pits.  If you do not\nwant to do this, you can remove the TOPO_INDEX card "
             "from your\nVESKA project file, and the VESKA Sacramento Routine will the\nsimply put "
             "its output into the channels uniformly.\n";
    case 141:
      return "There is a problem with your channel source input file.  VESKA cannot\nfind the "
             "point source location card.  Check the format of your channel source file";
    case 142:
      return "There is a problem with your channel source input file.  VESKA cannot\nfind the "
             "number of timed changes to your point inputs.  Check the format of your channel "
             "source file";
    case 143:
      return "There is a problem with your channel source input file.  VESKA cannot\nfind the "
             "first card.  Check the format of your channel source file";
    case 144:
      return "The specified Sacramento model input parameter file does not\nhave the proper "
             "header: VESKA_SACRAMENTO \n";
    case 145:
      return "Duplicate cards read in Sacramento parameter file.\nThere should be only 21 "
             "different cards in the file\nwith no duplicates.\n";
    case 146:
      return "Warning: topodex routine has computed a negative topodex value\nCheck your input "
             "elevation file for large flat areas with\neither the exact same elevation or nearly "
             "so (~0.0000x)\nIf you do not want to do this, you can remove the TOPO_INDEX card "
             "from your\nVESKA project file, and the VESKA Sacramento Routine will the\nsimply put "
             "its output into the channels uniformly.\n";
    case 147:
      return "Premature end-of-file in the lowspot input file.\nNo SPOT cards encountered before "
             "end of file.\n";
    case 200:
      return std::string(
                 "Premature end-of-file in the channel input file.\nThe channel input file does "
                 "not contain all the required parameter cards.\nThese include: ALPHA, BETA, "
                 "THETA, DX, LINKS, and MAXNODES.\nRepair your channel input file and try again.  "
                 "These cards must appear at\nThe beginning of the file before and COORD or LINK "
                 "cards.\nProgram termanated due to invalid channel input file ") +
             field(e.file_name) + "\n";
    case 300:
      return std::string("Program termanated due to NaN in the non-SUPERLINK drain system ") +
             field(e.file_name) + "\n";
    default:
      return std::string();
  }
}

catalogue_entry entry_of(int64_t code) {
  using b = catalogue_build;
  using k = catalogue_class;
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 15:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 52:
    case 53:
    case 56:
    case 57:
    case 58:
    case 68:
    case 69:
    case 81:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
    case 87:
    case 88:
    case 89:
    case 90:
    case 92:
    case 93:
    case 94:
    case 97:
    case 99:
    case 100:
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 107:
    case 108:
    case 109:
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
    case 121:
    case 122:
    case 123:
    case 124:
    case 125:
    case 126:
    case 130:
    case 131:
    case 133:
    case 135:
      return {b::fixed, k::error};
    case 4:
      return {b::apart, k::error};
    case 12:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 54:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 64:
    case 65:
    case 66:
    case 67:
    case 70:
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
    case 77:
    case 78:
    case 79:
    case 80:
    case 91:
    case 98:
    case 106:
    case 115:
    case 116:
    case 117:
    case 118:
    case 119:
    case 120:
    case 127:
    case 128:
    case 132:
    case 134:
    case 136:
    case 137:
    case 138:
    case 139:
    case 140:
    case 141:
    case 142:
    case 143:
    case 144:
    case 145:
    case 146:
    case 147:
      return {b::appended, k::error};
    case 14:
    case 16:
    case 17:
    case 38:
    case 39:
    case 40:
    case 41:
    case 55:
    case 95:
    case 96:
      return {b::fixed, k::warning};
    case 200:
    case 300:
    case 400:
      return {b::appended, k::fatal};
    case 301:
      return {b::appended, k::clears};
    default:
      return {};
  }
}

}  // namespace

catalogue_entry catalogue_lookup(int64_t code) { return entry_of(code); }

std::string catalogue_text(int64_t code, const err_struct& err) { return entry_text(code, err); }
