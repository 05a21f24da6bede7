// qorkald as master and as slave over loopback TCP: the host:port and key-file stops, the
// handshake bytes, a test master with real slaves, and slaves served by a fake master.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "raw_peer.h"
#include "run_manager_fixture.h"

#ifdef QORKALD_BIN

namespace kald::testing {
namespace {

std::string star_banner(const std::string& message) {
  return "\n " + std::string(30, '*') + " QORKALD Error " + std::string(33, '*') + "\n\n " +
         message + "\n\n " + std::string(78, '*') + "\n";
}

const std::string hyphens = " " + std::string(78, '-');

class RunManagerProgram : public ScratchFolderTest<> {
 protected:
  program_runner::program_result run(const std::string& arguments) const {
    return program_runner::run(folder_, QORKALD_BIN, arguments);
  }
};

TEST_F(RunManagerProgram, StopsOnAHostPortItCannotUse) {
  const struct {
    const char* word;
    const char* message;
  } cases[] = {
      {"nocolon", "Invalid host:port nocolon"},
      {":", "Invalid host:port :"},
      {"[::1]4004", "Invalid host:port [::1]4004"},
      {"no.such.host.invalid:4004", "Cannot resolve no.such.host.invalid:4004"},
  };
  for (const auto& c : cases) {
    const auto result = run(std::string("case /h ") + c.word);
    EXPECT_EQ(result.out, banner) << c.word;
    EXPECT_EQ(result.err, star_banner(c.message)) << c.word;
    EXPECT_EQ(result.status, 1) << c.word;
  }
}

// The lookup would take a service name, and a number beyond 65535 modulo 65536.
TEST_F(RunManagerProgram, TakesOnlyAWholePortNumberFrom1To65535) {
  // A word that passes stops at the untrusted key file, before any socket is opened.
  write_key(folder_, "0123456789abcdef", 0644);
  const std::string at_the_key = star_banner(
      "Key file kald.key must belong to this user and allow no access to group or others "
      "(chmod 600).");
  const auto expect_stop = [&](const std::string& word, const std::string& err) {
    const auto result = run("case /h " + word);
    EXPECT_EQ(result.out, banner) << word;
    EXPECT_EQ(result.err, err) << word;
    EXPECT_EQ(result.status, 1) << word;
  };
  for (const char* word :
       {":1", ":65535", ":04004", "127.0.0.1:1", "127.0.0.1:65535", "[::1]:65535"}) {
    expect_stop(word, at_the_key);
  }
  for (const std::string word :
       {":0", ":65536", ":99999", ":4294967297", ":-1", ":+4004", ":4004.0", ":http", "127.0.0.1:0",
        "127.0.0.1:99999", "localhost:4004x", "[::1]:70000", "[]:0"}) {
    expect_stop(word, star_banner("Invalid host:port " + word));
  }
}

TEST_F(RunManagerProgram, RefusesAKeyFileItCannotTrust) {
  const std::filesystem::path key = folder_ / "kald.key";
  write_key(folder_, "0123456789abcdef", 0644);
  auto result = run("case /h " + master_hostport());
  EXPECT_EQ(result.err, star_banner("Key file kald.key must belong to this user and allow no "
                                    "access to group or others (chmod 600)."));
  EXPECT_EQ(result.status, 1);
  std::filesystem::remove(key);
  std::filesystem::create_directory(key);
  result = run("case /h " + master_hostport());
  EXPECT_EQ(result.err, star_banner("Cannot read key file kald.key."));
  std::filesystem::remove(key);
  write_key(folder_, "012345678", 0600);  // 10 bytes with the line end
  result = run("case /h 127.0.0.1:1");
  EXPECT_EQ(result.out, banner);  // before the speed test and any connection
  EXPECT_EQ(result.err, star_banner("Key file kald.key must hold between 16 and 4096 bytes."));
  EXPECT_EQ(result.status, 1);
}

TEST_F(RunManagerProgram, KeylessSlaveConnectsOnlyToThisMachine) {
  const auto result = run("case /h 192.0.2.1:4004");
  EXPECT_EQ(
      result.err,
      star_banner("No key file kald.key: a slave connects only to a master on this machine."));
  EXPECT_EQ(result.status, 1);
}

// The master accepts a slave waiting since before the estimation began, greets it byte by byte,
// logs it, gives it the initial run, counts it and stops it.
TEST_F(RunManagerProgram, GreetsAndStopsASlaveThatWaitedInTheQueue) {
  write_slave_case(folder_, 3, set_line(9, "0 0.01 3 3 0.01 3"));
  const int port = free_loopback_port();
  background_program master(folder_, {"case", "/h", ":" + std::to_string(port)});
  raw_socket client = raw_connect(port);
  ASSERT_TRUE(client.open());
  master.send_input("y\n");
  const std::string hello = client.recv_text(30);
  const byte_order native;
  EXPECT_EQ(hello, std::string("\x01\x00", 2) + native.bytes<std::int32_t>(1) + "17.0    " +
                       native.bytes<std::int32_t>(2) + native.bytes<std::int32_t>(3) +
                       native.bytes<std::int32_t>(0) + native.bytes<std::int32_t>(0));
  ASSERT_TRUE(client.send_text(native.bytes<std::int32_t>(0) + nul_padded("test client", 256) +
                               native.bytes<float>(0.5f)));
  // The driver runs the initial parameter values on it, then it is stopped.
  const std::string command = client.recv_text(4 + 2 * 8 + 4 * 4);
  ASSERT_EQ(command.substr(0, 4), native.bytes<std::int32_t>(1));
  std::string result = command.substr(4, 16);
  for (double v : {1.0, 2.0, 3.0}) result += native.bytes<double>(v);
  ASSERT_TRUE(client.send_text(result));
  EXPECT_EQ(client.recv_text(4), std::string(4, '\0'));
  EXPECT_EQ(master.wait(), 0);
  const std::string out = master.out();
  EXPECT_NE(out.find("\n    New slave has appeared:-\n    Local working directory \"test client\"\n"
                     "    Slave speed index:   20.000    \n\n"),
            std::string::npos)
      << out;
  // NOPTMAX 0 ends the run after its statistics; the run manager's lines follow the driver's.
  const std::string last = " See file case.res for residuals.\n";
  const std::size_t end = out.find(last);
  const std::string tail = end == std::string::npos ? out : out.substr(end + last.size());
  const std::regex layout(
      "\n Node   1      0\\.\\d{3}    1 test client\n"
      " Total CPU time              0\\.0\n Total elapsed time [ \\d]{9}\\d\\.\\d\n"
      " Speedup                   \\d\\.\\d{3}\n");
  EXPECT_TRUE(std::regex_match(tail, layout)) << tail;
  EXPECT_NE(master.err().find(" No key file kald.key: only slaves on this machine can connect."),
            std::string::npos);
}

class RunManagerSlaves : public WorkingFolderTest {
 protected:
  void TearDown() override {
    tcpclose_();
    qorpriv = QorPriv{};
    WorkingFolderTest::TearDown();
  }
  std::filesystem::path slave_folder(const std::string& name, const std::string& model) {
    const std::filesystem::path dir = folder_ / name;
    write_slave_case(dir, 3, {}, model);
    return dir;
  }
  // Polls for slaves while `program` runs, for at most `timeout_ms`.
  static void serve_until_done(test_master& master, background_program& program,
                               int timeout_ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (program.running() && std::chrono::steady_clock::now() < deadline) {
      master.wait_for_slaves(1000, 20);
    }
  }
};

TEST_F(RunManagerSlaves, TwoSlavesWithTheKeyCarryOutRunsAndOneIsLost) {
  const std::string key_a = "shared key A 0123456789";
  write_key(folder_, key_a);
  const std::string model = "[ -f slow ] && sleep 3; cp m.in m.out";
  const std::filesystem::path one = slave_folder("s1", model);
  const std::filesystem::path two = slave_folder("s2", model);
  write_key(one, key_a);
  write_key(two, key_a);
  test_master master(2, 3);
  ::testing::internal::CaptureStdout();
  background_program slave1(one, {"case", "/h", master.address()});
  ASSERT_EQ(master.wait_for_slaves(1), 1);
  background_program slave2(two, {"case", "/h", master.address()});
  ASSERT_EQ(master.wait_for_slaves(2), 2);
  EXPECT_TRUE(master.run_batch({{1.5, 2.5}, {3.0, 4.0}, {5.0, 6.0}}));
  EXPECT_EQ(master.stored_observations(2, 3), (std::vector<double>{3.0, 4.0, 3.0}));
  write_lines((one / "slow").string(), {""});
  master.push(1, {7.0, 8.0});
  msleep_(300);
  slave1.kill();
  EXPECT_EQ(master.wait_for(1), -1);
  EXPECT_EQ(qorpriv.live(1), 0);
  master.push(2, {7.0, 8.0});
  ASSERT_EQ(master.wait_for(2), 1);
  master.store(2, 4);
  EXPECT_EQ(master.stored_observations(4, 3), (std::vector<double>{7.0, 8.0, 7.0}));
  const std::int32_t runs_one = qorpriv.num(1);
  qorfin_();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(slave2.wait(), 0) << slave2.err();
  std::size_t appeared = 0;
  for (std::size_t at = out.find("    New slave has appeared:-"); at != std::string::npos;
       at = out.find("    New slave has appeared:-", at + 1)) {
    ++appeared;
  }
  EXPECT_EQ(appeared, 2u);
  EXPECT_NE(out.find(" Node   1  "), std::string::npos);
  EXPECT_NE(out.find(" Node   2  "), std::string::npos);
  EXPECT_GE(runs_one, 1);
  const std::string out2 = slave2.out();
  EXPECT_NE(out2.find(" Speed index for this machine = "), std::string::npos);
  EXPECT_NE(out2.find("\n Running model ....\n Model run complete.\n"), std::string::npos);
  EXPECT_TRUE(out2.ends_with("\n\n Slave execution terminated by master.\n\n")) << out2;
}

TEST_F(RunManagerSlaves, RefusesSlavesWithoutTheRightKey) {
  write_key(folder_, "shared key A 0123456789");
  const std::filesystem::path wrong = slave_folder("wrong", "cp m.in m.out");
  const std::filesystem::path none = slave_folder("none", "cp m.in m.out");
  write_key(wrong, "shared key B 0123456789");
  test_master master(2, 3);
  ::testing::internal::CaptureStderr();
  background_program b(wrong, {"case", "/h", master.address()});
  serve_until_done(master, b);
  background_program n(none, {"case", "/h", master.address()});
  serve_until_done(master, n);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(b.wait(), 1);
  EXPECT_EQ(n.wait(), 1);
  EXPECT_NE(b.err().find("The master refused this slave's key."), std::string::npos) << b.err();
  EXPECT_NE(n.err().find("The master asks for a key; put the same key file kald.key into this "
                         "slave's working directory."),
            std::string::npos)
      << n.err();
  EXPECT_EQ(master.highest(), 0);
  EXPECT_NE(err.find(":- connection from 127.0.0.1 refused: key check failed."), std::string::npos);
}

#ifdef QORKALD_MPI_BIN
// Slaves that turn the master away at their greeting, one holding a key that the master does not
// ask for and one of the other build: the master names each one's node and reason on its screen
// and in its record, and finishes the estimation on a slave that fits.
TEST_F(RunManagerProgram, NamesEachSlaveThatTurnsItAwayAndFinishesOnAnother) {
  const std::filesystem::path master_dir = folder_ / "master";
  // PHIABANDON ends the estimation after its initial run.
  write_slave_case(master_dir, 3, set_line(9, "30 0.01 3 3 0.01 3 0 1 1e-30"));
  const std::string port = std::to_string(free_loopback_port());
  const std::vector<std::string> slave_args = {"case", "/h", "127.0.0.1:" + port};
  background_program master(master_dir, {"case", "/h", ":" + port});
  write_slave_case(folder_ / "keyed");
  write_key(folder_ / "keyed", "shared key A 0123456789");
  background_program keyed(folder_ / "keyed", slave_args);
  EXPECT_EQ(keyed.wait(), 1);
  write_slave_case(folder_ / "other");
  background_program other(folder_ / "other", slave_args, QORKALD_MPI_BIN);
  EXPECT_EQ(other.wait(), 1);
  EXPECT_NE(other.err().find("QorKALD versions differ.  Expected 14.02 but got 17.0"),
            std::string::npos)
      << other.err();
  write_slave_case(folder_ / "good");
  background_program good(folder_ / "good", slave_args);
  ASSERT_EQ(master.wait(), 0) << master.err();
  EXPECT_EQ(good.wait(), 0) << good.err();

  const std::string record = read_file((master_dir / "case.rmr").string());
  for (const std::string departure :
       {"slave on node 1 at 127.0.0.1 left: The master does not ask for a key; put the same key "
        "file kald.key into the master's working directory.",
        "slave on node 1 at 127.0.0.1 left: QorKALD versions differ.  Expected 14.02 but got "
        "17.0."}) {
    EXPECT_NE(master.err().find(":- " + departure + "\n"), std::string::npos) << master.err();
    EXPECT_NE(record.find(":- " + departure + "\n"), std::string::npos) << record;
  }
  EXPECT_NE(record.find(":- model run 1 completed on node 1.\n"), std::string::npos) << record;
  EXPECT_EQ(record.find("communications failure"), std::string::npos) << record;
}
#endif

// A slave of a fake master: its answers, its run messages and its stops.
class FakeMasterSlave : public ScratchFolderTest<> {
 protected:
  // Starts the slave and greets it; false when it did not answer.
  bool start(const fake_master_options& o, int nobs = 3, const Edit& edit = {},
             const std::string& model = "cp m.in m.out") {
    write_slave_case(folder_, nobs, edit, model);
    options_ = o;
    slave_ = std::make_unique<background_program>(
        folder_, std::vector<std::string>{"case", "/h", listener_.address()});
    socket_ = listener_.accept();
    return socket_.open() && fake_master_handshake(socket_, o, greeting_);
  }
  void send_run(std::int32_t command, const std::vector<double>& par,
                const std::array<std::int32_t, 4>& ints) {
    ASSERT_TRUE(socket_.send_text(run_command_bytes(options_.order, command, par, ints)));
  }
  std::vector<double> result(std::vector<double>& par) {
    std::vector<double> obs;
    EXPECT_TRUE(recv_result(socket_, options_.order, static_cast<std::size_t>(options_.npar),
                            static_cast<std::size_t>(options_.nobs), par, obs));
    return obs;
  }
  void expect_stop(std::int32_t command, const std::array<std::int32_t, 4>& ints,
                   const std::string& message) {
    ASSERT_TRUE(start({}));
    send_run(command, {1.0, 2.0}, ints);
    EXPECT_EQ(slave_->wait(), 1);
    EXPECT_EQ(slave_->err(), star_banner(description() + ": " + message));
  }
  std::string description() const {
    return greeting_.description.substr(0, greeting_.description.find('\0'));
  }

  raw_listener listener_;
  raw_socket socket_;
  fake_master_options options_;
  slave_greeting greeting_;
  std::unique_ptr<background_program> slave_;
};

// The slave answers the greeting with the departure mark and its reason, then stops.
TEST_F(FakeMasterSlave, StopsOnAnotherVersionAndTellsTheMasterWhy) {
  fake_master_options o;
  o.version = "14.02";
  o.nobs = 5;
  ASSERT_TRUE(start(o, 5));
  const std::string message = "QorKALD versions differ.  Expected 17.0 but got 14.02";
  EXPECT_EQ(greeting_.duration, -1);
  EXPECT_EQ(greeting_.description, nul_padded(message, 256));
  EXPECT_EQ(greeting_.speed, 0.0f);
  EXPECT_EQ(slave_->wait(), 1);
  const std::string err = slave_->err();
  EXPECT_TRUE(err.ends_with(" " + std::filesystem::canonical(folder_).string() + ": " + message +
                            "\n\n " + std::string(78, '*') + "\n"))
      << err;
}

TEST_F(FakeMasterSlave, StopsOnOtherCounts) {
  fake_master_options o;
  o.nobs = 6;
  ASSERT_TRUE(start(o, 5));
  EXPECT_EQ(slave_->wait(), 1);
  EXPECT_NE(slave_->out().find(" NPAR Slave=           2 Master=           2\n"
                               " NOBS Slave=           5 Master=           6\n"),
            std::string::npos);
  EXPECT_EQ(slave_->err(),
            star_banner(description() + ": Par/Obs count mismatch between master and slave"));
}

TEST_F(FakeMasterSlave, StopsOnAnotherSvdAssistSwitch) {
  fake_master_options o;
  o.svda = 1;
  ASSERT_TRUE(start(o));
  EXPECT_EQ(slave_->wait(), 1);
  EXPECT_NE(slave_->out().find(" SVDA Slave=           0 Master=           1\n"),
            std::string::npos);
  EXPECT_EQ(slave_->err(),
            star_banner(description() + ": SVDA mismatch between master and slave."));
}

TEST_F(FakeMasterSlave, RunsTheModelAndAnswersEachCommand) {
  const Edit two_commands = [](Lines& l) {
    l[4] = "1 1 single point 2 0 0 obsreref";
    l.insert(l.begin() + 23, "model2");
  };
  ASSERT_TRUE(start({}, 3, two_commands, "echo $0 >> ran; cp m.in m.out"));
  write_model(folder_, "r_model", "echo r >> ran; cp m.in m.out");
  write_model(folder_, "d_model", "echo d >> ran; cp m.in m.out");
  const std::string d = greeting_.description.substr(0, greeting_.description.find('\0'));
  EXPECT_EQ(greeting_.duration, 0);
  EXPECT_GT(greeting_.speed, 0.0f);
  EXPECT_TRUE(std::regex_match(d, std::regex(".{32} .{8} \\S+ .*")));
  EXPECT_TRUE(d.ends_with(" " + std::filesystem::canonical(folder_).string())) << d;

  std::vector<double> par;
  send_run(1, {1.25, 3.5}, {1, 0, 0, 0});
  EXPECT_EQ(result(par), (std::vector<double>{1.25, 3.5, 1.25}));
  EXPECT_EQ(par, (std::vector<double>{1.25, 3.5}));

  send_run(1, {1.0, 2.0}, {3, 0, 0, 0});
  EXPECT_EQ(result(par), std::vector<double>(3, -1.01e299));

  send_run(1, {1.0, 2.0}, {1, -1, 0, 0});
  EXPECT_EQ(result(par), (std::vector<double>{1.0, 2.0, 1.0}));
  send_run(1, {1.0, 2.0}, {1, 1, 1, 1});
  EXPECT_EQ(result(par), (std::vector<double>{1.0, 2.0, 1.0}));
  EXPECT_EQ(read_file((folder_ / "ran").string()), folder_.string() + "/model\nr\nd\n");

  ASSERT_TRUE(socket_.send_text(byte_order{}.bytes<std::int32_t>(0)));
  EXPECT_EQ(slave_->wait(), 0) << slave_->err();
  const std::string out = slave_->out();
  EXPECT_NE(out.find("\n" + hyphens +
                     "\n The QORKALD master has asked this slave to use model command number 3.\n"
                     " This command is out of range in current KALD control file.\n" +
                     hyphens + "\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(
      out.ends_with("\n Model run complete.\n\n Slave execution terminated by master.\n\n"));
}

// The model writes no output and asks for the stop through the stop file.
TEST_F(FakeMasterSlave, ReportsEachFailedRunWithItsSentinel) {
  ASSERT_TRUE(start({}, 3, {}, "echo 1 > kald.stp"));
  std::vector<double> par;
  send_run(1, {1.0, 2.0}, {1, -1, 0, 0});
  EXPECT_EQ(result(par), std::vector<double>(3, -1.1e298));
  send_run(1, {1.0, 2.0}, {1, 0, 0, 0});
  EXPECT_EQ(result(par), std::vector<double>(3, -1.01e300));
  EXPECT_EQ(slave_->wait(), 1);  // the stop file right after a failed run
  const std::string out = slave_->out();
  EXPECT_NE(out.find("\n" + hyphens +
                     "\n The QORKALD master has activated observation re-referencing.\n"
                     " However it is not activated for his slave.\n" +
                     hyphens + "\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n Problem encountered:-\n" + hyphens +
                     "\n Cannot open model output file m.out.\n" + hyphens),
            std::string::npos)
      << out;
}

TEST_F(FakeMasterSlave, EndsThroughTheStopFileAfterAGoodRun) {
  ASSERT_TRUE(start({}, 3, {}, "cp m.in m.out; echo 1 > kald.stp"));
  std::vector<double> par;
  send_run(1, {1.0, 2.0}, {1, 0, 0, 0});
  EXPECT_EQ(result(par), (std::vector<double>{1.0, 2.0, 1.0}));
  EXPECT_EQ(slave_->wait(), 0) << slave_->err();
}

TEST_F(FakeMasterSlave, StopsOnAReReferencingModeOutOfRange) {
  expect_stop(1, {1, 2, 0, 0}, "Invalid run data from master.");
}

TEST_F(FakeMasterSlave, StopsOnAForgivenessFlagOutOfRange) {
  expect_stop(1, {1, 0, 2, 0}, "Invalid run data from master.");
}

TEST_F(FakeMasterSlave, StopsOnACommandOutOfRange) {
  expect_stop(3, {1, 0, 0, 0}, "Invalid command from master.");
}

TEST_F(FakeMasterSlave, StopsOnANewDefinitionWithoutSvdAssist) {
  expect_stop(2, {1, 0, 0, 0}, "Slave not started with SVDA");
}

// A master of the other byte order: every number reversed both ways, no text byte.
TEST_F(FakeMasterSlave, ReversesEveryNumberForAMasterOfTheOtherByteOrder) {
  fake_master_options o;
  o.order.reversed = true;
  ASSERT_TRUE(start(o));
  EXPECT_EQ(greeting_.duration, 0);
  EXPECT_GT(greeting_.speed, 0.0f);
  EXPECT_EQ(greeting_.description.find(std::filesystem::canonical(folder_).string()),
            greeting_.description.find('\0') - std::filesystem::canonical(folder_).string().size());
  std::vector<double> par;
  send_run(1, {1.25, 3.5}, {1, 0, 0, 0});
  EXPECT_EQ(result(par), (std::vector<double>{1.25, 3.5, 1.25}));
  ASSERT_TRUE(socket_.send_text(o.order.bytes<std::int32_t>(0)));
  EXPECT_EQ(slave_->wait(), 0);
}

TEST_F(RunManagerProgram, SlaveConnectsOnceTheMasterListens) {
  const int port = free_loopback_port();
  write_slave_case(folder_, 3);
  background_program slave(folder_, {"case", "/h", "127.0.0.1:" + std::to_string(port)});
  msleep_(500);
  raw_listener late(port);
  raw_socket s = late.accept(10000);
  ASSERT_TRUE(s.open());
  slave_greeting g;
  ASSERT_TRUE(fake_master_handshake(s, {}, g));
  ASSERT_TRUE(s.send_text(byte_order{}.bytes<std::int32_t>(0)));
  EXPECT_EQ(slave.wait(), 0) << slave.err();
}

}  // namespace
}  // namespace kald::testing

#endif
