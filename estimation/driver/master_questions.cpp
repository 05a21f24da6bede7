/*
 * Prompts on standard output and reads answers line by line from the stream given at construction.
 * Both kinds of question strip a trailing carriage return, but `item` reads on past blank lines
 * while `line` accepts one as an empty answer.
 */
#include "master_questions.h"

#include <cstdio>

#include "text_utilities.h"

namespace kald {

namespace {

// The first free-format item of `text`, or nothing when the text holds only separators.
std::optional<std::string> first_item(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  if (start == text.size()) return std::nullopt;
  const char c = text[start];
  if (c == '"' || c == '\'') {
    const std::size_t close = text.find(c, start + 1);
    // Without a closing quote the item runs to the end of the line.
    return std::string(text.substr(
        start + 1, close == std::string_view::npos ? std::string_view::npos : close - start - 1));
  }
  std::size_t end = start;
  while (end < text.size() && !is_word_separator(text[end])) ++end;
  // A line that starts with a comma gives an empty item, which counts as an answer and is not
  // asked again.
  return std::string(text.substr(start, end - start));
}

}  // namespace

void MasterQuestions::say(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void MasterQuestions::ask(std::string_view prompt) {
  std::fwrite(prompt.data(), 1, prompt.size(), stdout);
  // The prompt has no line end, so buffered output might otherwise stay unseen during the read.
  std::fflush(stdout);
}

std::optional<std::string> MasterQuestions::item(std::string_view prompt) {
  ask(prompt);
  for (std::string text; std::getline(in_, text);) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (std::optional<std::string> answer = first_item(text)) return answer;
  }
  return std::nullopt;
}

std::optional<std::string> MasterQuestions::line(std::string_view prompt) {
  ask(prompt);
  std::string text;
  if (!std::getline(in_, text)) return std::nullopt;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

}  // namespace kald
