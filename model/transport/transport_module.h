// The framework of a transport module: a module declares the project cards and mapping-table
// columns it needs, reads them itself and adds its constituents to the run.
#pragma once

#include <cstdint>

#include "flex_array.h"
#include "transport_module_tables.h"

class gFILE;
class replace_io;
struct err_struct;

enum PRJCARD_TYPE { PRJCARD_INT = 0, PRJCARD_REAL = 1, PRJCARD_TEXT = 2, PRJCARD_FLAG = 3 };

// One project card of a module.
class prjcard {
 public:
  static constexpr int kNameSize = 52;
  static constexpr int kTextSize = 504;

  prjcard() = default;
  prjcard(const char* card_name, PRJCARD_TYPE card_type);

  // Reads the card's first occurrence in the project file (rewound first); 1 when found.
  int64_t readFromPrjFile(gFILE& file, replace_io* rio);

  char name[kNameSize] = {};
  int found = 0;
  PRJCARD_TYPE type = PRJCARD_INT;
  int64_t int_value = 0;
  double real_value = 0.0;
  char text_value[kTextSize] = {};
  prjcard* next = nullptr;
};

class prjcardlist {
 public:
  prjcardlist() = default;
  ~prjcardlist();
  prjcardlist(const prjcardlist&) = delete;
  prjcardlist& operator=(const prjcardlist&) = delete;

  void addcard(const char* name, PRJCARD_TYPE type);
  // The first card of the list with that name (case-insensitive); null when none.
  prjcard* getprjcard(const char* name) const;
  void readAll(gFILE& file, replace_io* rio);

  prjcard* first = nullptr;
};

struct generic_onelayer_constituent {
  static constexpr int kNameSize = 104;
  void init(const char* text, long cells, long second);

  char name[kNameSize] = {};
  long cell_count = 0;
  long second_count = 0;
  flex_array_1d<double> cell_values[4];
  flex_array_2d<double> cell_series;  // cells x second count
};

struct generic_multilayer_constituent {
  static constexpr int kNameSize = 104;
  void init(const char* text, long cells, long second, long layers);

  char name[kNameSize] = {};
  long cell_count = 0;
  long second_count = 0;
  long layer_count = 0;
  flex_array_2d<double> layer_values[4];  // layers x cells
  flex_array_3d layer_series;        // layers x cells x second count
};

class transport_module_template {
 public:
  explicit transport_module_template(long* constituent_count)
      : constituent_count_(constituent_count) {}
  virtual ~transport_module_template() = default;
  transport_module_template(const transport_module_template&) = delete;
  transport_module_template& operator=(const transport_module_template&) = delete;

  virtual bool checkIfRunning(const char* project_file) = 0;
  // Declares and reads the module's cards, then its mapping-table records.
  virtual void init(const char* project_file, const char* mapping_table_file,
                    const char* st_mapping_table_file, replace_io* rio, err_struct* err);
  virtual void addPrjCards() = 0;
  virtual void readPrjCards(gFILE& file, replace_io* rio);
  virtual void addMtableRecords() = 0;
  virtual void readMtableRecords() = 0;
  virtual void addConstituents() = 0;

  long* constituent_count() const { return constituent_count_; }

  MappingTableContainer tables;
  prjcardlist cards;

 protected:
  long* constituent_count_;
  long reserved_ = 0;
};

// The nutrient module's cards on the framework.
class pelqa : public transport_module_template {
 public:
  pelqa(long* constituent_count, replace_io* rio)
      : transport_module_template(constituent_count), rio_(rio) {}

  bool checkIfRunning(const char* project_file) override;
  void addPrjCards() override;
  void addMtableRecords() override {}
  void readMtableRecords() override {}
  void addConstituents() override {}

 private:
  replace_io* rio_;
};
