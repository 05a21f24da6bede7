// The questions that the master asks on the screen: a prompt without a line end, and an answer
// read from the input stream.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace kald {

class MasterQuestions {
 public:
  explicit MasterQuestions(std::istream& in) : in_(in) {}

  // The answer as one free-format item: blank lines are passed over, an item ends at a blank or
  // a comma, and an item in single or double quotes may hold blanks. Empty at the end of input.
  std::optional<std::string> item(std::string_view prompt);

  // The answer as the whole line, leading blanks removed. Empty at the end of input.
  std::optional<std::string> line(std::string_view prompt);

  // Writes `text` and ends the line.
  static void say(std::string_view text);

 private:
  static void ask(std::string_view prompt);
  std::istream& in_;
};

// The message of a question that the input ended before.
inline constexpr std::string_view input_ended_message =
    "Standard input ended before the question was answered.";

}  // namespace kald
