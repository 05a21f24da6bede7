/*
 * These tests drive the two steps that turn program arguments into settings: get_command_line_
 * joins the words into one text, and parse_command_line_ reads that text into a CommandLine. The
 * second step also acts on /h, leaving the role of master or slave in the global qorkald, so a
 * parse for a slave needs a peer that answers. The result is 0 for an accepted line, 1 when the
 * usage text is wanted and 2 for a word glued to the closing quote of a title.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "raw_peer.h"
#include "run_manager_state.h"
#include "tcp_transport.h"

namespace kald {
namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  // The parser writes roles and /l into this global, so flags left by one test would otherwise
  // show up in the next.
  void SetUp() override { qorkald = QorKaldState{}; }
  void TearDown() override { qorkald = QorKaldState{}; }

  const std::string hostport_ = testing::master_hostport();
  // Points into hostport_, which must stay declared above it because members are initialised in
  // order of declaration.
  const char* const hostport = hostport_.c_str();

  // The parse of the command text that `arguments` give.
  static CommandLine parse(const std::vector<const char*>& arguments) {
    CommandText command;
    get_command_line_(arguments, command);
    CommandLine line;
    parse_command_line_(command, line);
    return line;
  }

  // The parse of `before`, /h with the address of a fake master, and `after`: a slave's.
  static CommandLine parse_as_slave(std::vector<const char*> before,
                                    const std::vector<const char*>& after = {}) {
    testing::raw_listener master;
    // The parse meets the master before it returns, so the other end of the handshake has to run
    // on a thread of its own.
    std::thread fake([&] {
      testing::raw_socket s = master.accept();
      testing::slave_greeting greeting;
      if (s.open()) testing::fake_master_handshake(s, {}, greeting);
    });
    // Held in a named string because the argument list keeps only a pointer to its characters
    // until the parse is done.
    const std::string address = master.address();
    before.insert(before.end(), {"/h", address.c_str()});
    before.insert(before.end(), after.begin(), after.end());
    const CommandLine line = parse(before);
    // The thread uses the listener by reference, so it must end before this function returns.
    fake.join();
    tcpclose_();
    return line;
  }
};

TEST_F(CommandLineTest, TakesUnquotedNameWithBlankUpToTheFirstSwitch) {
  // The joined text begins "my case.kld /r": without quotes the name takes both words and stops at
  // the first slash that follows a blank.
  const CommandLine line = parse_as_slave({"my", "case.kld", "/r"});
  EXPECT_EQ(line.result, 0);
  EXPECT_EQ(line.control_file.trimmed(), "my case.kld");
  EXPECT_EQ(line.restart, 1);
  EXPECT_EQ(qorkald.qorslave, 1);
  EXPECT_EQ(qorkald.qormaster, 0);
}

TEST_F(CommandLineTest, EmptyHostMakesTheMaster) {
  const CommandLine line = parse({"case", "/h", hostport});
  EXPECT_EQ(line.result, 0);
  EXPECT_EQ(line.control_file.trimmed(), "case");
  EXPECT_EQ(qorkald.qormaster, 1);
  EXPECT_EQ(qorkald.qorslave, 0);
}

TEST_F(CommandLineTest, SetsRestartCodesAndFlags) {
  const struct {
    std::vector<const char*> switches;
    std::int32_t restart;
    std::int32_t p1, f, po, lastloc;
  } cases[] = {
      {{"/R"}, 1, 0, 0, 0, 0},
      {{"/j"}, 2, 0, 0, 0, 0},
      {{"/S"}, 3, 0, 0, 0, 0},
      {{"/d"}, 4, 0, 0, 0, 0},
      {{"/i"}, 5, 0, 0, 0, 0},
      {{"/r", "/ii"}, 6, 0, 0, 0, 0},
      {{"/p1", "/F", "/po", "/l"}, 0, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    // The /l flag lands in qorkald and not in the CommandLine, so each row needs a fresh state as
    // well as a fresh parse.
    qorkald = QorKaldState{};
    std::vector<const char*> arguments{"case"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    arguments.insert(arguments.end(), {"/h", hostport});
    const CommandLine line = parse(arguments);
    EXPECT_EQ(line.result, 0) << c.switches[0];
    EXPECT_EQ(line.restart, c.restart) << c.switches[0];
    EXPECT_EQ(line.p1, c.p1);
    EXPECT_EQ(line.fswitch, c.f);
    EXPECT_EQ(line.po, c.po);
    EXPECT_EQ(qorkald.qorlastloc, c.lastloc);
    EXPECT_EQ(line.control_file.trimmed(), "case");
  }
}

TEST_F(CommandLineTest, PutsTheQuotesOfTheTitleBack) {
  CommandText command;
  get_command_line_(std::vector<const char*>{"case", "/t", "two words", "/h", hostport}, command);
  // The argument arrives as two words without quotes; unless they were put back, the parser could
  // not tell where the title ends.
  EXPECT_EQ(command.trimmed(), "case /t \"two words\" /h " + hostport_);
  CommandLine line;
  parse_command_line_(command, line);
  EXPECT_EQ(line.result, 0);
  EXPECT_EQ(line.title.trimmed(), "two words");
  EXPECT_EQ(line.control_file.trimmed(), "case");
}

// The title runs from its opening quote, leading blanks dropped, to the next quote; what is glued
// to the closing quote must be a slash, which is then an unrecognised switch.
TEST_F(CommandLineTest, TitleEndsAtItsClosingQuoteBeforeABlankOrASlash) {
  CommandText glued_word("case /t \"a\"b /h " + hostport_);
  CommandLine line;
  parse_command_line_(glued_word, line);
  EXPECT_EQ(line.result, 2);
  CommandText glued_slash("case /t \"  a b\"/x /h " + hostport_);
  // The same CommandLine still holds result 2 from the parse above, so the parser has to overwrite
  // it.
  parse_command_line_(glued_slash, line);
  EXPECT_EQ(line.result, 1);
  EXPECT_EQ(line.title.trimmed(), "a b");
}

TEST_F(CommandLineTest, KeepsAQuotedNameAsTaken) {
  // Written as text, not as arguments, so that the quotes reach the parser exactly as they stand.
  CommandText command("'my case' /h " + hostport_);
  CommandLine line;
  parse_command_line_(command, line);
  EXPECT_EQ(line.result, 0);
  EXPECT_EQ(line.control_file.trimmed(), "my case");
}

// A slash starts a switch only after a blank, so here /r belongs to the name and restart stays 0.
TEST_F(CommandLineTest, GluedSwitchStaysPartOfTheName) {
  const CommandLine line = parse({"case.kld/r", "/h", hostport});
  EXPECT_EQ(line.result, 0);
  EXPECT_EQ(line.control_file.trimmed(), "case.kld/r");
  EXPECT_EQ(line.restart, 0);
}

TEST_F(CommandLineTest, AsksForTheUsageText) {
  // Two restart switches are refused even when they repeat each other in another case, whereas /r
  // with /ii is accepted above and gives 6.
  const std::vector<std::vector<const char*>> usage = {
      {"case", "/r", "/d", "/h", hostport},
      {"case", "/Rr", "/h", hostport},
      {"case", "/h", hostport, "/x"},
      {"case", "/r", "/R", "/h", hostport},
      {"case", "/s", "/svstart", "/h", hostport},
      {"case", "/h", hostport, "extra"},
      {"case", "/r", "extra", "/h", hostport},
  };
  for (const auto& arguments : usage) {
    EXPECT_EQ(parse(arguments).result, 1) << arguments[1];
  }
  CommandText blank;
  CommandLine line;
  parse_command_line_(blank, line);
  EXPECT_EQ(line.result, 1);
  CommandText unclosed("\"case /h " + hostport_);
  parse_command_line_(unclosed, line);
  EXPECT_EQ(line.result, 1);
  // A quoted name ends at its quote, so the next word is a stray one and not a further part of the
  // name.
  CommandText behind_quoted_name("'my case' extra /h " + hostport_);
  parse_command_line_(behind_quoted_name, line);
  EXPECT_EQ(line.result, 1);
}

// As for an unknown switch, the slave has met its master by then.
TEST_F(CommandLineTest, SlaveAsksForTheUsageTextForAWordBehindItsHostPort) {
  const CommandLine line = parse_as_slave({"case"}, {"extra"});
  EXPECT_EQ(line.result, 1);
  EXPECT_EQ(qorkald.qorslave, 1);
}

TEST_F(CommandLineTest, RecognisesTheEditionSwitchInAnyCase) {
  const CommandLine line = parse({"case", "/SVStart", "/h", hostport});
  EXPECT_EQ(line.result, 0);
  EXPECT_EQ(line.svstart, 1);
  EXPECT_EQ(line.control_file.trimmed(), "case");
}

TEST_F(CommandLineTest, IgnoresArgumentsBeyondTheTenth) {
  CommandText command;
  get_command_line_(std::vector<const char*>{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
                    command);
  EXPECT_EQ(command.trimmed(), "a b c d e f g h i j");
  // The joined text stops at 256 characters: the first word is cut to 150, the blank takes one,
  // and 105 remain for the second. The temporary strings live until the call has returned, so
  // their pointers stay valid.
  get_command_line_(
      std::vector<const char*>{std::string(200, 'x').c_str(), std::string(200, 'y').c_str()},
      command);
  EXPECT_EQ(command.trimmed(), std::string(150, 'x') + " " + std::string(105, 'y'));
}

}  // namespace
}  // namespace kald
