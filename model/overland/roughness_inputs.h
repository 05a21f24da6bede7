// The overland roughness under snow and the flow blocks of the cells at start-up.
#pragma once

class GISMTable;
struct err_struct;
struct main_var_struct;

// With a snow roughness and no Darcy flow under snow: keeps the snow-free roughness in
// `dist_rough_copy` and stores the snow roughness. With both, Darcy flow wins: the snow
// roughness is switched off and the two lines saying so are printed.
void Copy_Overland_Roughness_Values(main_var_struct& s);

// The OVR_FLOW_BLOCK table: the blocked area fraction and the four face fractions of every
// cell. Nothing is read without the card or the table.
void Read_Ovr_Flow_Block(main_var_struct& s, err_struct& err, GISMTable& table);
