// The stream mapping-table file: attribute tables of the channel network, applied through a
// stream map that gives one id per link to every computational node of that link.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "allocators.h"
#include "c_format.h"
#include "err_struct.h"
#include "g_file.h"
#include "mapping_table.h"
#include "mapping_table_flags.h"
#include "replace_io.h"
#include "token_readers.h"

namespace {

// A short compared length accepts variants of a keyword: DISPERSION with 5 matches any line that
// starts with DISPE.
struct st_card {
  const char* keyword;
  std::size_t compared;
  int64_t code;
};

// Tried in this order; only the first `compared` characters of the keyword decide.
constexpr st_card kStCards[] = {
    {"ROUGHNESS", 9, 1}, {"DLV_N", 5, 2},    {"DLV_P", 5, 3},         {"DLV_OTH", 6, 5},
    {"DLV_C", 5, 4},     {"NUM_IDS", 7, 37}, {"ST_INDEX_MAP", 9, 38}, {"DISPERSION", 5, 6},
};

constexpr const char kStHeader[] = "VESKA_STREAM_INDEX_MAP_TABLES";
constexpr int64_t kStNumIdsCard = 37;
constexpr int64_t kStIndexMapCard = 38;

bool is_gap(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text from the line's second word on; empty without one.
const char* rest_after_keyword(const char* line) {
  // Steps over leading gaps, the keyword and the gaps after it. The line's end stays in the
  // result, so callers that compare names trim it themselves.
  const char* p = line;
  while (*p != '\0' && is_gap(*p)) ++p;
  while (*p != '\0' && !is_gap(*p)) ++p;
  while (*p != '\0' && is_gap(*p)) ++p;
  return p;
}

// Releases the node-by-link id table of one read.
struct id_table {
  long** ids = nullptr;
  // Runs on the throws of read_stream_table too, so a refused map or id does not leak the table.
  ~id_table() { l2_free(&ids); }
};

}  // namespace

// The match is made at the line's first character, so an indented card is not recognised. 0 is no
// card's code and lets a search move on to the next line.
int64_t GISMTable::StIdentifyCard(const char* line) {
  for (const st_card& card : kStCards) {
    if (std::strncmp(line, card.keyword, card.compared) == 0) return card.code;
  }
  return 0;
}

// An unknown code leaves the text as the caller passed it.
void GISMTable::StNameFromCard(int64_t code, std::string& text) {
  for (const st_card& card : kStCards) {
    if (card.code == code) {
      text = std::string(card.keyword) + " (Stream)";
      return;
    }
  }
}

// Returns 1 when an entry was added to the list and 0 when the line was not taken. The caller owns
// the entries and frees them with Freestindexmapnames.
int64_t GISMTable::Readstindexmapnames(const char* line, stindexmapname*& list) {
  if (std::strncmp(line, "ST_INDEX_MAP", 8) != 0) return 0;
  std::string rest(rest_after_keyword(line));
  char index_file[kTokenLength];
  // The reader gets a writable copy of the line. Whatever stands in that copy after the call, less
  // its leading gaps, is taken as the map name.
  if (!daReadString(rest.data(), index_file)) return 0;
  const char* map_name = rest.c_str();
  while (*map_name != '\0' && is_gap(*map_name)) ++map_name;
  const std::size_t name_length = std::strlen(map_name);
  const std::size_t file_length = std::strlen(index_file);
  // Over-long names are refused rather than cut, so that no table matches a cut name. An
  // empty map name is a name too: a card line without one uses that map.
  if (name_length >= stindexmapname::kMapNameSize ||
      file_length >= stindexmapname::kIndexFileSize) {
    return 0;
  }
  auto* entry = new stindexmapname;
  // Neither copy brings a terminator. The size test above leaves room for one, and the entry's
  // arrays must start zeroed for the names to end properly.
  std::memcpy(entry->map_name, map_name, name_length);
  std::memcpy(entry->index_file, index_file, file_length);
  // New entries go to the front, so when two lines give the same map name, the search meets the
  // later line first and uses its index file.
  entry->next = list;
  list = entry;
  return 1;
}

void GISMTable::Freestindexmapnames(stindexmapname*& list) {
  while (list != nullptr) {
    // The link is read before the entry that holds it is deleted. The caller's list ends up null.
    stindexmapname* next = list->next;
    delete list;
    list = next;
  }
}

// The file must stand at its start, because the header has to be the next line read. On success
// the file is left just after the card line, where StReadNumIds expects the id count. Each line
// read replaces the one in line_, so the card's map name is copied out before anything else is
// read.
int64_t GISMTable::StSearchToCard(gFILE& file, int64_t code, std::string& st_map_file) {
  st_map_file.clear();
  if (file == nullptr) return 0;
  if (!next_line(file) || std::strncmp(line_.get(), kStHeader, std::strlen(kStHeader)) != 0) {
    return 0;
  }
  stindexmapname* list = nullptr;
  bool at_end = !next_line(file);
  // The index map lines must follow the header without a break, as the first other line ends the
  // list. A refused line is passed over, and a card naming its map is then not found.
  while (!at_end && std::strncmp(line_.get(), "ST_INDEX_MAP", 8) == 0) {
    Readstindexmapnames(line_.get(), list);
    at_end = !next_line(file);
  }
  while (!at_end && StIdentifyCard(line_.get()) != code) at_end = !next_line(file);

  int64_t found = 0;
  if (!at_end) {
    // Trailing gaps are cut from both names, since each may still carry its line end. The
    // comparison is otherwise exact, so case and quotes count.
    std::string map_name(rest_after_keyword(line_.get()));
    while (!map_name.empty() && is_gap(map_name.back())) map_name.pop_back();
    for (const stindexmapname* entry = list; entry != nullptr; entry = entry->next) {
      std::string listed(entry->map_name);
      while (!listed.empty() && is_gap(listed.back())) listed.pop_back();
      if (listed == map_name) {
        st_map_file = entry->index_file;
        found = 1;
        break;
      }
    }
  }
  Freestindexmapnames(list);
  return found;
}

// Must directly follow a successful StSearchToCard. The line NUM_IDS 12 gives 12, while another
// card or a missing number gives 0, which read_stream_table refuses.
int64_t GISMTable::StReadNumIds(gFILE& file) {
  if (!next_line(file) || StIdentifyCard(line_.get()) != kStNumIdsCard) return 0;
  char* end = nullptr;
  const char* text = line_.get() + std::strlen("NUM_IDS");
  const long value = std::strtol(text, &end, 10);
  return end == text ? 0 : value;
}

// Reads one value per link and hands it to the store for every node of that link. A negative
// result tells the step that failed: -1 the file did not open, -2 the header is wrong, -3 the link
// count does not match, -4 a link has no readable value.
template <class Store>
int64_t GISMTable::read_st_map_into(const char* name, int64_t nlinks, int64_t maxnodes,
                                    const long* nnodes, const char* format, Store&& store) {
  gFILE file(rio);
  if (!file.open(name, "r")) return -1;
  if (!next_line(file) || std::strncmp(line_.get(), "STREAM_MAP", 10) != 0) return -2;
  FILE* stream = file;
  char label[7] = {};
  long count = 0;
  // The width of 6 leaves the seventh byte of the label for its terminator. Only the count is
  // compared, not the label.
  if (std::fscanf(stream, "%6s %ld", label, &count) != 2 || count != nlinks) return -3;
  for (int64_t link = 1; link <= nlinks; ++link) {
    typename std::remove_reference_t<Store>::value_type value{};
    // The format must fit value_type, as fscanf writes through a plain pointer. The value is read
    // before the node count is looked at, so a link without nodes still uses up one entry and
    // later links stay aligned.
    if (std::fscanf(stream, format, &value) != 1) return -4;
    const long nodes = nnodes[link];
    // Tested before the link's first store, because the destinations are sized by maxnodes and a
    // larger node number would run past them.
    if (nodes > maxnodes) {
      err->message << c_format<const char*, int64_t, long, int64_t>(
          "Error: in stream map %s link %ld has %ld nodes, more than the largest node count "
          "%ld.\n",
          name, link, nodes, maxnodes);
      throw 400;
    }
    for (long node = 1; node <= nodes; ++node) store(link, node, value);
  }
  return 0;
}

namespace {

// Receives one value per node; value_type chooses the stream format's target.
template <class T, class Write>
struct node_writer {
  using value_type = T;
  Write write;
  void operator()(int64_t link, long node, T value) { write(link, node, value); }
};

// Deduces the lambda's type, so that a caller spells out only the value type.
template <class T, class Write>
node_writer<T, Write> writer(Write write) {
  return node_writer<T, Write>{write};
}

}  // namespace

int64_t GISMTable::read_st_map(const char* name, int64_t nlinks, int64_t maxnodes,
                               const long* nnodes, long** ids) {
  return read_st_map_into(
      name, nlinks, maxnodes, nnodes, "%ld",
      writer<long>([&](int64_t link, long node, long v) { ids[node][link] = v; }));
}

int64_t GISMTable::read_st_map(const char* name, int64_t nlinks, int64_t maxnodes,
                               const long* nnodes, double** values) {
  return read_st_map_into(
      name, nlinks, maxnodes, nnodes, "%lf",
      writer<double>([&](int64_t link, long node, double v) { values[node][link] = v; }));
}

int64_t GISMTable::read_st_map(const char* name, int64_t nlinks, int64_t maxnodes,
                               const long* nnodes, double* flat) {
  return read_st_map_into(name, nlinks, maxnodes, nnodes, "%lf",
                          writer<double>([&](int64_t link, long node, double v) {
                            // Each link owns a block of maxnodes + 1 places. With maxnodes 4, link
                            // 2 and node 3 land at 5 * 2 + 3 = 13, so the array needs (maxnodes +
                            // 1) * (nlinks + 1) places.
                            flat[(maxnodes + 1) * link + node] = v;
                          }));
}

// Finds the table's card, reads its rows, then reads the index map the card names and passes each
// wanted column on node by node. The order matters: the rows follow the card in the same file, and
// the ids can be checked only once the rows are known.
void GISMTable::read_stream_table(
    const char* st_file, int64_t code, int64_t nlinks, int64_t maxnodes, const long* nnodes,
    const std::array<bool, 6>& wanted,
    const std::function<void(int64_t, int64_t, int64_t, double)>& store) {
  gFILE file(rio);
  if (!file.open(st_file, "r")) {
    err->set_file_name(st_file);
    throw 64;
  }
  std::string map_file;
  // A missing card and an unusable id count both end as 0 here and so raise the same code 66.
  const int64_t n = StSearchToCard(file, code, map_file) ? StReadNumIds(file) : 0;
  if (n < 1) {
    std::string keyword;
    StNameFromCard(code, keyword);
    err->set_file_kind(keyword.c_str());
    throw 66;
  }
  // A code outside 1 to 6 has no entry in the size table. It gets no columns, so nothing is stored
  // for it.
  const int64_t values = code >= 1 && code <= 6 ? st_table_sizes[code - 1] : 0;
  mtable_rows table;
  ReadDummyLine(file);
  ReadTableRows(file, n, values, table);

  id_table index;
  l2_alloc(static_cast<long>(maxnodes), static_cast<long>(nlinks), &index.ids, "filedata");
  const int64_t result = read_st_map(map_file.c_str(), nlinks, maxnodes, nnodes, index.ids);
  if (result < 0) {
    err->set_file_name(map_file.c_str());
    // Turns the map reader's results -1 to -4 into codes 115 to 118; a wrong header, -2, gives 114
    // + 2 = 116.
    throw static_cast<int>(114 - result);
  }
  for (int64_t link = 1; link <= nlinks; ++link) {
    // The map reader wrote no id for a link without nodes, so there is nothing to check.
    if (nnodes[link] < 1) continue;
    const long id = index.ids[1][link];  // every node of a link carries the link's id
    // All links are checked before the first store, so a bad id leaves the destinations untouched.
    // Id 0 passes and means that the link keeps the values it has.
    if (id < 0 || id > table.largest_id) {
      err->message << c_format<const char*, int64_t, long>(
          "Error: stream map %s gives link %ld the id %ld, which the stream table does not "
          "hold.\n",
          map_file.c_str(), link, id);
      throw 400;
    }
  }
  std::vector<double> column_data;
  for (int64_t column = 0; column < values && column < 6; ++column) {
    if (!wanted[column]) continue;
    StExtractArray(table, column, column_data);
    for (int64_t link = 1; link <= nlinks; ++link) {
      for (long node = 1; node <= nnodes[link]; ++node) {
        const long id = index.ids[node][link];
        // Ids count from 1 and the column from 0: id 3 takes column_data[2].
        if (id != 0) store(column, link, node, column_data[id - 1]);
      }
    }
  }
}

int64_t GISMTable::ReadSt1dMasterTable(const char* st_file, int64_t code,
                                       const std::array<double*, 6>& destinations, int64_t nlinks,
                                       int64_t maxnodes, const long* nnodes) {
  std::array<bool, 6> wanted{};
  // A null destination switches its column off, so the store below never meets a null pointer.
  for (std::size_t k = 0; k < 6; ++k) wanted[k] = destinations[k] != nullptr;
  read_stream_table(st_file, code, nlinks, maxnodes, nnodes, wanted,
                    [&](int64_t column, int64_t link, int64_t node, double value) {
                      destinations[column][(maxnodes + 1) * link + node] = value;
                    });
  return 1;
}

// Differs from ReadSt1dMasterTable only in the layout it fills, [node][link] instead of one flat
// array. Failures leave as throws, so 1 is the only result.
int64_t GISMTable::ReadStMasterTable(const char* st_file, int64_t code,
                                     const std::array<double**, 6>& destinations, int64_t nlinks,
                                     int64_t maxnodes, const long* nnodes) {
  std::array<bool, 6> wanted{};
  for (std::size_t k = 0; k < 6; ++k) wanted[k] = destinations[k] != nullptr;
  read_stream_table(st_file, code, nlinks, maxnodes, nnodes, wanted,
                    [&](int64_t column, int64_t link, int64_t node, double value) {
                      destinations[column][node][link] = value;
                    });
  return 1;
}

void GISMTable::check_st_mtable(int64_t& flag, gFILE& file, int64_t code, const char* label,
                                int64_t quiet) {
  // The checks share one open file and each search needs the header first, so every check starts
  // again from the top.
  std::rewind(static_cast<FILE*>(file));
  std::string map_file;
  flag = StSearchToCard(file, code, map_file);
  if (flag == 1) {
    gFILE map(rio);
    // A table counts as present only if the index map it names can be opened too.
    flag = map.open(map_file.c_str(), "r") ? 1 : 0;
  }
  if (quiet != 1) c_printf("%s", mtable_presence_line(label, flag));
}

void GISMTable::StSetupMTableFlags(const char* st_file, st_master_table_flags& flags,
                                   int64_t quiet) {
  gFILE file(rio);
  if (!file.open(st_file, "r")) {
    err->set_file_name(st_file);
    throw 64;
  }
  if (quiet != 1) c_printf("\nChecking stream mapping table file...\n");
  // Carbon is checked before Other, whatever their flag positions.
  const struct {
    int64_t code;
    // A member pointer lets the loop below set a different flag of the caller's record in each
    // round.
    int64_t st_master_table_flags::*flag;
    const char* label;
  } kChecks[] = {
      {1, &st_master_table_flags::roughness, "Roughness"},
      {2, &st_master_table_flags::dlv_nitrogen, "DLV Nitrogen"},
      {3, &st_master_table_flags::dlv_phosphorus, "DLV Phosphorus"},
      {4, &st_master_table_flags::dlv_carbon, "DLV Carbon"},
      {5, &st_master_table_flags::dlv_other, "DLV Other"},
      {6, &st_master_table_flags::dispersion, "Dispersion"},
  };
  for (const auto& check : kChecks) {
    check_st_mtable(flags.*check.flag, file, check.code, check.label, quiet);
  }
}
