// The aquatic-environment file of the nutrient module: the id records and the overland and
// stream id maps.
#pragma once

#include <cstdint>

#include "nutrient_module.h"

class GISMTable;
class gFILE;
class input_layer;
struct err_struct;
struct main_var_struct;

// Steps of the reader on the open file; each reads its lines through `layer` (null: as they
// are). True when the first line begins with the header "AQUATIC_ENV_DLV10".
bool ntraq_IsAqEnvFile(gFILE& file, input_layer* layer);
// From the first line: the names of the OV_MAP and ST_MAP lines, until two such lines were
// counted; returns the count.
int64_t ntraq_Read_mapnames(gFILE& file, nutr_aqenv& aqenv, input_layer* layer);
// From the first line: the count of the first NUM_IDS line (0 without one); 1 when one was
// found. The file is left after that line.
int64_t ntraq_Read_num_ids(gFILE& file, nutr_aqenv& aqenv, input_layer* layer);
// The id blocks to the end of the file. False after an id outside 1 to the number of ids,
// which is left pending in err (78 above, 400 below 1, naming the file and line); the blocks
// after it are not read.
bool ntraq_Read_ids(gFILE& file, nutr_aqenv& aqenv, err_struct& err, input_layer* layer);
// The steps above in their order, the id table sized to the number of ids. False, with 77
// pending, when the header is wrong, and with 400 pending when no memory holds the id table.
bool ntraq_Read_contents(gFILE& file, nutr_aqenv& aqenv, err_struct& err, input_layer* layer);
// The overland id map, one id per active cell; 81 when it does not open.
void ntraq_Read_OV_Map(main_var_struct& s, err_struct& err, nutr_aqenv& aqenv);
// The stream id map, every node id 1 where the map gives none.
void ntraq_Read_ST_Map(main_var_struct& s, GISMTable& table, nutr_aqenv& aqenv);

// Grid start-up part: the file, its id records and the overland id map. A file that does not
// open throws a record with 76; the other failures are left pending in err.
void ntraq_ReadAqEnv_ov(main_var_struct& s, err_struct& err, nutr_aqenv& aqenv);
// Channel start-up part: the stream id map. Reports nothing.
void ntraq_ReadAqEnv_st(main_var_struct& s, GISMTable& table, nutr_aqenv& aqenv);
