// The hydraulic structures of channel links: weirs, sag weirs, culverts, rating curves,
// scheduled releases and rule curves passing flow from the end of the upstream link (or a
// lake) to the first node of the downstream link. Discharges in m3/s, lengths in metres.
#pragma once

#include "channel_fluxes.h"

struct err_struct;
struct hydr_element;

// Discharge over a broad-crested weir, positive from hw to tw; the two unnamed levels are
// not read.
void weir_flow(hydr_element* elements, long element, double hw, double tw, double, double,
               double* q);
// Discharge over a sag weir whose crest falls by two slopes to its low point.
void sag_weir_flow(hydr_element* elements, long element, double hw, double tw, double, double,
                   double* q);

// Sets the element's orifice coefficient from two free-outlet evaluations of its culvert law.
// A zero barrel length writes its text to err and throws 400.
void calibrate_orifice_coeff(hydr_element* elements, long element, long link, err_struct* err);

// The structure step of the flux evaluation: flux[1][link] and flux[2][link] of one structure
// link, limited to what its upstream node (or the downstream node for reverse flow) holds
// over the sub-step. Scheduled releases of a link without upstream links add their volume of
// the sub-step to release_total.
void structure_link_flux(const chan_network& net, const chan_node_state& state,
                         const chan_step_inputs& in, long link, double** flux, double dt_sub,
                         double* release_total, err_struct* err);
