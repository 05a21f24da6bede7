#pragma once

// The TROF output entry points. The format is not part of this program: every operation answers
// as a build without it does, and the TROF switch of the model state is never set.

#include <cstdint>

struct main_var_struct;

int32_t trof_CreateDatasetGroup(int32_t file_id, const char* group_path, const char* file_name,
                                double reference_time);
int32_t trof_CreateDataset(int32_t group_id, const char* dataset_path, const char* units,
                           double reference_value);
void trof_WriteDatasetTimeStep(int32_t dataset_id, double time, const float* values, long** mask,
                               int64_t rows, int64_t cols, const char* path);
void trof_WriteStreamDataset(int32_t dataset_id, double time, long** mask, double** values,
                             int64_t links, const long* node_count, int64_t count,
                             const char* path);
void trof_read_chan_data(int32_t file_id, const char* file_name, int64_t* count);
void trof_destroy_chan_data();
double trof_get_node_elev(int64_t node);

// First use of the TROF output file: creates the grid group (and the stream group with stream
// output) and marks the file open. A negative group id throws error 61 (grid) or 63 (stream).
void main_trof_firstopen(main_var_struct& state);

// Creates the TROF dataset of one grid output; a negative id throws error 62.
void Mapwrite_OpenTROFGrid(int32_t& dataset_id, const char* dataset_path, const char* dataset_name,
                           main_var_struct& state);
