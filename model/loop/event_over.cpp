// The actions at an event's end: the land-management exchange with the move to the next event,
// and the channel cross sections brought up to date with the event's bed changes.

#include "breakpoint_tables.h"
#include "channel_records.h"
#include "channel_state_views.h"
#include "err_struct.h"
#include "ex_section.h"
#include "land_exchange.h"
#include "link_type.h"
#include "loop_steps.h"
#include "model_state.h"
#include "xsec_update.h"

namespace {

bool section_state_failed(const err_struct& err) { return err.stop != 0; }

// An erodible breakpoint node whose water rose above the event's stored maximum takes its
// present sand volume as the reference of the next bed change.
void refresh_sand_references(main_var_struct& s) {
  for (int64_t link = 1; link <= s.links; ++link) {
    if (!is_erodible_breakpoint(s.ltype[link])) continue;
    const long bp = s.bplink[link];
    if (bp < 1 || bp > s.erodible_bp_links) continue;
    for (long node = 1; node <= s.nx1[link] && node <= s.maxnodes; ++node) {
      if (s.yp[node][link] > s.max_yp[bp][node]) {
        s.ch_sand_vol0[bp][node] = s.ch_sand_vol[node][link][0];
      }
    }
  }
}

// Erodible trapezoids take their eroded bed under the same depth; true when any bed moved.
bool lower_trapezoid_beds(main_var_struct& s) {
  bool changed = false;
  for (int64_t link = 1; link <= s.links; ++link) {
    if (!is_erodible_trapezoid(s.ltype[link])) continue;
    for (long node = 1; node <= s.nx[link] && node <= s.maxnodes; ++node) {
      if (s.new_bel[node][link] != s.bel[node][link]) changed = true;
      s.bel[node][link] = s.new_bel[node][link];
      s.yp[node][link] = s.bel[node][link] + s.chan_node_depth[node][link];
    }
  }
  return changed;
}

void update_eroded_sections(main_var_struct& s, err_struct& err, xsec_update_state& sections) {
  if (s.erodible_bp_links > 0) {
    breakpoint_table_set tables = breakpoint_table_set_of(s);
    xsec_update(channel_network_of(s), xsec_sand_state_of(s), tables, xsec_update_options_of(s),
                sections);
  }
  if (s.adjust_channel_bed != 1) return;
  const chan_network net = channel_network_of(s);
  chan_node_state nodes = channel_node_state_of(s);
  ex_section(net, nodes, kSectionFromArea, &s.xsec_table_exceeded, &err);
  if (section_state_failed(err)) return;
  if (s.erodible_bp_links > 0) refresh_sand_references(s);
  if (lower_trapezoid_beds(s)) {
    ex_section(net, nodes, kSectionFromDepth, &s.xsec_table_exceeded, &err);
  }
}

}  // namespace

void mainloop_event_over(main_var_struct& s, err_struct& err, xsec_update_state& sections) {
  if (s.event_over != 1) return;
  if (s.yrm != 0 && s.purv != 0) exchange_at_event_end(s, err);
  if (s.channel_sediment == 1) update_eroded_sections(s, err, sections);
  s.event_over = 0;
}
