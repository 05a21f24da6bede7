// The run-manager primitives and the transport in this process, as the master: registration
// with and without the shared key, the bytes of each message, polling, lost nodes and the
// statistics.

#include "run_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "event_stamp.h"
#include "raw_peer.h"
#include "run_manager_fixture.h"
#include "scripted_clock.h"
#include "svd_assist_data.h"
#include "tcp_transport.h"
#include "unit_table.h"

namespace kald::testing {
namespace {

// The run manager and the transport keep their state in globals, so TearDown must reset them or
// one test would leak into the next. In the master tests this thread drives the master while the
// fake slave answers from its own, which is why start() comes before the waiting call and join()
// after it.
class RunManagerTest : public WorkingFolderTest {
 protected:
  // Sockets are closed before the records about them are dropped. svda_deallocate_() runs while
  // svd_parm_data still holds its arrays, and the assignment after it also puts back plain fields
  // such as bnpar.
  void TearDown() override {
    tcpclose_();
    qorpriv = QorPriv{};
    svda_deallocate_();
    svd_parm_data = SvdParmData{};
    WorkingFolderTest::TearDown();
  }

  // A fake slave that went through the handshake and is registered (it serves no runs).
  static std::unique_ptr<fake_slave> registered(test_master& master,
                                                const fake_slave_options& o = {}) {
    auto slave = std::make_unique<fake_slave>(master.port(), o);
    slave->start(false);
    ::testing::internal::CaptureStdout();
    // Waiting for one more than are live now lets the helper work beside slaves that registered
    // earlier, and again after one was lost. The output is captured because the master announces
    // newcomers on the screen.
    master.wait_for_slaves(master.live_count() + 1);
    ::testing::internal::GetCapturedStdout();
    // Once the slave's thread has ended, the test may read and write slave->socket() itself
    // without competing for the bytes.
    slave->join();
    return slave;
  }

  // The bytes of `values` in this machine's order.
  template <typename T>
  static std::string bytes(std::initializer_list<T> values) {
    // T is spelled out at the call because it fixes the width: bytes<std::int32_t>({1}) gives 4
    // bytes, bytes<double>({1, 2}) gives 16.
    std::string out;
    for (T v : values) out += byte_order{}.bytes<T>(v);
    return out;
  }
};

// The reason enters the pattern unescaped, so it must hold no regex characters. The callers use
// regex_match, which has to cover the whole text, so a second log line would fail the test too.
std::string refusal_pattern(const std::string& reason) {
  return R"(   \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d\.\d\d:- connection from 127\.0\.0\.1 refused: )" +
         reason + R"(\.\n)";
}

TEST_F(RunManagerTest, EmptyHostMakesAMasterThatListensOnLoopbackWithoutAKey) {
  const int port = free_loopback_port();
  for (const std::string& word : {":" + std::to_string(port), "[]:" + std::to_string(port)}) {
    ::testing::internal::CaptureStderr();
    qorinit_(word, 8192);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(qorkald.qormaster, 1) << word;
    EXPECT_EQ(qorkald.qorslave, 0) << word;
    EXPECT_EQ(qorkald.maxnode, 8192);
    EXPECT_EQ(tcp_listen_port(), port);
    EXPECT_EQ(err,
              " No key file kald.key: only slaves on this machine can connect. To admit other "
              "machines, put the same kald.key (mode 600) beside the master and every slave.\n");
    EXPECT_EQ(qorstat_(1), -1);  // never connected
    // Frees the port, because the second spelling of the empty host binds the same one.
    tcpclose_();
  }
}

// The master closes its slaves' connections first, so their ends on its port wait out TCP's
// closing time; a master started again at once on that port must still listen there.
TEST_F(RunManagerTest, AMasterListensAgainOnThePortItHasJustClosed) {
  // Declared outside the block so that it outlives the master. If the slave closed first, the
  // closing wait would fall on its end of the connection and the test would prove nothing.
  std::unique_ptr<fake_slave> slave;
  int port = 0;
  {
    test_master master(2, 3);
    port = master.port();
    slave = registered(master);
    ASSERT_EQ(master.live_count(), 1);
  }
  // Closing the slave's end only now completes the shutdown that the master began, which puts the
  // connection into the closing wait just before the port is bound again.
  slave.reset();
  // A refusal to bind ends the process with the fatal banner on the screen.
  qorinit_(":" + std::to_string(port), 8192);
  EXPECT_EQ(tcp_listen_port(), port);
}

// Only a peer that proves the key registers; every refusal is logged and costs no node number.
TEST_F(RunManagerTest, RegistersOnlyTheSlaveThatHoldsTheKey) {
  write_key(".", "key A 0123456789abcdef");
  // The record is open before the first refusal, so that the same messages can be checked both on
  // stderr and in the file.
  ASSERT_EQ(kald_units().open(kalddata.irmr, "case.rmr", FileAction::write), 0);
  // The lowered limit shortens the silent peer's case. The logged text says 5 seconds whatever
  // limit is set.
  const scoped_tcp_time_limit limit(300);
  test_master master(2, 3);
  struct Case {
    const char* what;
    std::optional<std::string> key;
    bool silent;
    bool garbage;
    const char* reason;
  } cases[] = {
      {"wrong key", "key B 0123456789abcdef", false, false, "key check failed"},
      {"no key", std::nullopt, false, false, "key check failed"},
      {"silent peer", std::nullopt, true, false, "no handshake within 5 seconds"},
      {"garbage after the tag", std::nullopt, false, true, "key check failed"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    std::string err;
    if (c.silent || c.garbage) {
      raw_socket s = raw_connect(master.port());
      // The garbage peer has to read and write while qornode_ runs the master's side in this
      // thread. The silent one returns at once but leaves its socket open, so that the time limit
      // and not a closed connection ends the wait.
      std::thread peer([&] {
        if (!c.garbage) return;
        (void)s.recv_text(8 + 32);
        (void)s.send_text(std::string(64, 'x'));
      });
      std::int32_t first = 0, highest = 0, newest = 0;
      qornode_(first, highest, newest);
      peer.join();
      EXPECT_EQ(highest, 0) << c.what;
      EXPECT_TRUE(s.closed_within(2000)) << c.what;
    } else {
      fake_slave_options o;
      o.key = c.key;
      fake_slave slave(master.port(), o);
      slave.start(false);
      std::int32_t first = 0, highest = 0, newest = 0;
      qornode_(first, highest, newest);
      slave.join();
      // After a refusal the first free number is still 1 and the highest node is still 0, so a
      // failed peer has used up nothing.
      EXPECT_EQ(first, 1) << c.what;
      EXPECT_EQ(highest, 0) << c.what;
    }
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(err, std::regex(refusal_pattern(c.reason)))) << c.what << err;
  }
  fake_slave_options o;
  o.key = "key A 0123456789abcdef";
  fake_slave slave(master.port(), o);
  slave.start(false);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(master.wait_for_slaves(1), 1);
  ::testing::internal::GetCapturedStdout();
  slave.join();
  EXPECT_TRUE(slave.handshake_ok());
  EXPECT_EQ(slave.node(), 1);
  // live() is -1 for a registered node without a run, 1 while a run is out and 0 once the node is
  // lost; later tests check the other two values.
  EXPECT_EQ(qorpriv.live(1), -1);
  // The unit is closed before the file is read back, so that the record is complete on disk.
  ASSERT_EQ(kald_units().close(kalddata.irmr), 0);
  const Lines record = read_lines("case.rmr");
  ASSERT_EQ(record.size(), 5u);  // four refusals, the registration, nothing else
  // read_lines() gives lines without their end, so the newline that the pattern demands is put
  // back.
  EXPECT_TRUE(std::regex_match(record[0] + "\n", std::regex(refusal_pattern("key check failed"))));
  EXPECT_TRUE(
      record[4].ends_with(":- index of 1 assigned to node at working directory "
                          "\"test client\"."))
      << record[4];
}

TEST_F(RunManagerTest, DropsASilentPeerWithinTheLimitAndGivesBackItsNumber) {
  const scoped_tcp_time_limit limit(200);
  test_master master(2, 3);
  raw_socket silent = raw_connect(master.port());
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  std::int32_t first = 0, highest = 0, newest = 0;
  qornode_(first, highest, newest);
  const auto spent = std::chrono::steady_clock::now() - start;
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Well under the 5 seconds in the message, so a master that ignored the lowered limit would fail
  // here.
  EXPECT_LT(spent, std::chrono::seconds(2));
  EXPECT_EQ(highest, 0);
  EXPECT_TRUE(std::regex_match(err, std::regex(refusal_pattern("no handshake within 5 seconds"))));
  const std::unique_ptr<fake_slave> registered_slave = registered(master);
  fake_slave& slave = *registered_slave;
  EXPECT_EQ(slave.node(), 1);
}

TEST_F(RunManagerTest, SendsTheHandshakeAndKeepsWhatTheSlaveAnswers) {
  test_master master(2, 3);
  fake_slave_options o;
  // The text is 8 + 300 = 308 characters long. The master keeps 256 of them, the first 8 and 248
  // of the x's, and shows the tab as a question mark.
  o.description = std::string("tab\there") + std::string(300, 'x');  // no NUL within 256
  o.speed = 0.25f;
  fake_slave slave(master.port(), o);
  slave.start(false);
  ::testing::internal::CaptureStdout();
  master.wait_for_slaves(1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  slave.join();
  // The header is 24 bytes: eight characters, then four 32-bit integers, of which the first two
  // are the parameter and observation counts given to test_master.
  EXPECT_EQ(slave.header(), "17.0    " + bytes<std::int32_t>({2, 3, 0, 0}));
  const std::string kept = "tab?here" + std::string(248, 'x');
  EXPECT_EQ(qorpriv.text(1).view(), kept);
  EXPECT_EQ(qorpriv.slave_speed(1), 0.25f);
  EXPECT_EQ(qorpriv.wall(1), 0.0);
  EXPECT_EQ(out, "\n    New slave has appeared:-\n    Local working directory \"" + kept +
                     "\"\n    Slave speed index:   40.000    \n\n");
}

TEST_F(RunManagerTest, DropsAPeerWithInvalidHandshakeData) {
  test_master master(2, 3);
  fake_slave_options with_duration;
  with_duration.duration = 7;
  fake_slave_options with_nan;
  // NaN compares false with every number, so a check for a speed below 0 alone would let it
  // through; it needs a case of its own beside the negative speed.
  with_nan.speed = std::numeric_limits<float>::quiet_NaN();
  fake_slave_options negative;
  negative.speed = -1.0f;
  for (const fake_slave_options& o : {with_duration, with_nan, negative}) {
    fake_slave slave(master.port(), o);
    slave.start(false);
    ::testing::internal::CaptureStderr();
    std::int32_t first = 0, highest = 0, newest = 0;
    qornode_(first, highest, newest);
    const std::string err = ::testing::internal::GetCapturedStderr();
    slave.join();
    EXPECT_EQ(highest, 0);
    EXPECT_TRUE(std::regex_match(err, std::regex(refusal_pattern("invalid handshake data"))));
    EXPECT_TRUE(slave.socket().closed_within(2000));
  }
}

// The two-backslash marker splits a description into host and directory when it stands at the
// second character or later behind something other than blanks; a speed index from 100000 on,
// and that of a speed of 0, takes the exponent layout.
TEST_F(RunManagerTest, AnnouncesEachNewSlaveWithItsDescriptionAndSpeedIndex) {
  test_master master(2, 3);
  // The index is 10 divided by the speed: 0.5 gives 20 and 1e-4 gives 1e5, while 0 gives 1e30
  // instead of a division by zero. The first marker stands at the second character and splits; the
  // other two stand at the very start or behind blanks only, so the text stays whole.
  const struct {
    const char* description;
    float speed;
    const char* lines;
  } cases[] = {
      {"h\\\\work dir", 0.5f,
       "    Slave host: \"h\"\n    Slave working directory: \"work dir\"\n"
       "    Node number assigned to slave: 1\n    Slave speed index:   20.000    \n"},
      {"\\\\dir", 0.0f,
       "    Local working directory \"\\\\dir\"\n    Slave speed index:  1.00000E+30\n"},
      {"  \\\\dir", 1e-4f,
       "    Local working directory \"  \\\\dir\"\n    Slave speed index:  1.00000E+05\n"},
  };
  std::vector<std::unique_ptr<fake_slave>> slaves;
  for (const auto& c : cases) {
    fake_slave_options o;
    o.description = c.description;
    o.speed = c.speed;
    slaves.push_back(std::make_unique<fake_slave>(master.port(), o));
    slaves.back()->start(false);
    ::testing::internal::CaptureStdout();
    // Earlier slaves stay connected in the vector, so the count to wait for grows by one with each
    // case.
    master.wait_for_slaves(static_cast<int>(slaves.size()));
    const std::string out = ::testing::internal::GetCapturedStdout();
    slaves.back()->join();
    EXPECT_EQ(out, std::string("\n    New slave has appeared:-\n") + c.lines + "\n")
        << c.description;
  }
}

// A slave that went away while a run was out: the master's sends to it return at once (the
// stop command of a cull meets the reset connection), and its number is free for the next slave.
TEST_F(RunManagerTest, SendsToASlaveThatHasGoneAwayLeaveTheMasterRunning) {
  test_master master(2, 3);
  std::unique_ptr<fake_slave> slave = registered(master);
  slave.reset();
  // Gives the slave's close time to arrive, so that the push goes to a peer that is already gone.
  msleep_(50);
  const auto start = std::chrono::steady_clock::now();
  master.push(1, {1.0, 2.0});  // the peer answers the first bytes with a reset
  // Gives the reset time to come back, so that the stop command in qorcull_ is written to a dead
  // connection. By default such a write raises SIGPIPE, which would end the whole process.
  msleep_(50);
  qorcull_(1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(qorpriv.live(1), 0);
  EXPECT_EQ(registered(master)->node(), 1);
}

TEST_F(RunManagerTest, WritesTheRunCommandBytes) {
  test_master master(2, 3);
  const std::unique_ptr<fake_slave> registered_slave = registered(master);
  fake_slave& slave = *registered_slave;
  master.push(1, {1.5, -2.25}, RunIntegers{2, -1, 1, 0});
  // Command, parameters and run integers follow one another without padding: 4 bytes, then two
  // doubles (16), then four 32-bit integers (16).
  EXPECT_EQ(
      slave.socket().recv_text(4 + 16 + 16),
      bytes<std::int32_t>({1}) + bytes<double>({1.5, -2.25}) + bytes<std::int32_t>({2, -1, 1, 0}));
  EXPECT_EQ(qorpriv.live(1), 1);
  EXPECT_EQ(qorstat_(1), 0);
  // The result comes in parts; the node is complete only with both vectors.
  const std::string result = bytes<double>({1.5, -2.25, 10.0, 20.0, 30.0});
  // The cut at byte 12 falls in the middle of the second double, so the master has to keep a
  // partial value between two polls. The whole result is 40 bytes: the two parameters echoed, then
  // three observations.
  ASSERT_TRUE(slave.socket().send_text(result.substr(0, 12)));
  // Lets the first part reach the master's socket; otherwise the poll could report 0 merely
  // because nothing had arrived.
  msleep_(20);
  EXPECT_EQ(qorstat_(1), 0);
  ASSERT_TRUE(slave.socket().send_text(result.substr(12)));
  EXPECT_EQ(master.wait_for(1), 1);
  EXPECT_EQ(qorpriv.num(1), 1);
  // qorstat_() gives -1 for a node without a connection, 0 while its run is unfinished and 1 when
  // it is idle.
  EXPECT_EQ(qorstat_(1), 1);  // idle
  constexpr int restart_unit = 77;
  ASSERT_EQ(kald_units().open(restart_unit, "case.prf", FileAction::write, FileForm::stream), 0);
  // Stores the result of node 1 as run 4 and adds it to the restart file.
  qorstore_(1, 4, master.parameters(), master.observations(), 1, restart_unit);
  ASSERT_EQ(kald_units().close(restart_unit), 0);
  EXPECT_EQ(master.stored_observations(4, 3), (std::vector<double>{10.0, 20.0, 30.0}));
  EXPECT_EQ(qorkald.last_first_obs, 10.0);
  // Two records, each framed by its length in bytes: 4, the run number 4, 4; then 24, the three
  // doubles, 24. Anything that reads the restart file depends on these markers.
  EXPECT_EQ(read_file("case.prf"), bytes<std::int32_t>({4, 4, 4, 24}) +
                                       bytes<double>({10.0, 20.0, 30.0}) +
                                       bytes<std::int32_t>({24}));
}

TEST_F(RunManagerTest, SendsTheRunIntegersRightAfterTheCommandWithoutParameters) {
  test_master master(0, 1);
  const std::unique_ptr<fake_slave> registered_slave = registered(master);
  fake_slave& slave = *registered_slave;
  // With no parameters the message shrinks to 20 bytes, the command and four integers.
  master.push(1, {}, RunIntegers{1, 0, 0, 1});
  EXPECT_EQ(slave.socket().recv_text(20), bytes<std::int32_t>({1, 1, 0, 0, 1}));
}

// The SVD-assist block goes with command 2 once per definition and node, and to every slave
// that registers, also under the number of a lost node.
TEST_F(RunManagerTest, SendsANewDefinitionOncePerNodeAndToEveryNewSlave) {
  kalddata.svda = 1;
  SvdParmData& s = svd_parm_data;
  // These sizes set the lengths in the block: svalue goes out with bnstmp + last_nregadjpar = 2 +
  // 1 = 3 values and sval with bnpar = 2.
  s.bnpar = 2;
  s.bnstmp = 2;
  s.last_nregadjpar = 1;
  s.last_nlscaladj = 1;
  s.svalue.allocate(1, 3);
  s.sval.allocate(1, 2);
  s.bitrans.allocate(1, 2);
  s.sf.allocate(1, 2);
  // One row more than is sent. The block below holds 11, 12, 21, 22, the first two rows column by
  // column; a plain copy of the memory would slip in the 13 of the third row.
  s.tbx.allocate(3, 2);
  for (int i = 1; i <= 3; ++i) s.svalue(i) = i;
  s.sval(1) = 0.5;
  s.sval(2) = 0.25;
  s.bitrans(1) = 0;
  s.bitrans(2) = 1;
  s.sf(1) = 2.0;
  s.sf(2) = 4.0;
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 3; ++i) s.tbx(i, j) = 10 * j + i;
  }
  s.svda_qorparset = 1;
  test_master master(3, 1, 1);
  // The block is 104 bytes: 8 for the two sizes, 40 for svalue and sval, 8 for bitrans, 32 for tbx
  // and 16 for sf.
  const std::string block = bytes<std::int32_t>({2, 1}) + bytes<double>({1, 2, 3, 0.5, 0.25}) +
                            bytes<std::int32_t>({0, 1}) + bytes<double>({11, 12, 21, 22}) +
                            bytes<double>({2, 4});
  const std::string par = bytes<double>({0.1, 0.2, 0.3});
  const std::string ints = bytes<std::int32_t>({1, 0, 0, 0});
  const std::string result = bytes<double>({0.1, 0.2, 0.3, 7.0});
  // The second round registers a new slave that again gets number 1. A note of "already sent" that
  // outlived the first slave would leave the new one without the definition.
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<fake_slave> slave = registered(master);
    ASSERT_EQ(slave->node(), 1) << round;
    master.push(1, {0.1, 0.2, 0.3});
    EXPECT_EQ(slave->socket().recv_text(4 + 24 + 16 + block.size()),
              bytes<std::int32_t>({2}) + par + ints + block)
        << round;
    ASSERT_TRUE(slave->socket().send_text(result));
    EXPECT_EQ(master.wait_for(1), 1);
    // The definition has not changed since the last push, so this one is command 1 and carries no
    // block.
    master.push(1, {0.1, 0.2, 0.3});
    EXPECT_EQ(slave->socket().recv_text(4 + 24 + 16), bytes<std::int32_t>({1}) + par + ints);
    slave.reset();  // lost while it runs
    EXPECT_EQ(master.wait_for(1), -1);
    EXPECT_EQ(qorpriv.live(1), 0);
  }
  // The TearDown above does not reset kalddata, so the switch is put back here.
  kalddata.svda = 0;
}

TEST_F(RunManagerTest, ReportsALostSlaveAndPushesItsRunToAnother) {
  test_master master(2, 3);
  fake_slave one(master.port(), {});
  one.start();
  ::testing::internal::CaptureStdout();
  master.wait_for_slaves(1);
  fake_slave two(master.port(), {});
  two.start();
  master.wait_for_slaves(2);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(master.run_batch({{1, 2}, {3, 4}, {5, 6}}), true);
  // Observation k of these runs is k times the sum of the parameters: run 3 with 5 and 6 gives 11,
  // 22, 33.
  EXPECT_EQ(master.stored_observations(3, 3), (std::vector<double>{11.0, 22.0, 33.0}));
  // The long delay keeps the run unfinished, so the connection is certain to break before a result
  // is sent.
  one.set_delay(20000);
  master.push(1, {7.0, 8.0});
  msleep_(20);
  ::shutdown(one.socket().fd(), SHUT_RDWR);
  // The loss is reported as -1, and the node goes to live 0 and state -1. The test pushes the same
  // parameters to node 2 itself.
  EXPECT_EQ(master.wait_for(1), -1);
  EXPECT_EQ(qorpriv.live(1), 0);
  EXPECT_EQ(qorstat_(1), -1);
  master.push(2, {7.0, 8.0});
  EXPECT_EQ(master.wait_for(2), 1);
  master.store(2, 4);
  EXPECT_EQ(master.stored_observations(4, 3), (std::vector<double>{15.0, 30.0, 45.0}));
  one.stop();
}

// select() cannot watch descriptors past 1024; the master polls.
TEST_F(RunManagerTest, ServesSlavesBeyondDescriptor1024) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // 1100 spare descriptors plus the test's own must fit. The soft limit may be raised only as far
  // as the hard one, hence the check of rlim_max.
  if (limit.rlim_cur < 1300 && limit.rlim_max >= 1300) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::vector<int> spare;
  for (int i = 0; i < 1100; ++i) {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0) break;
    spare.push_back(fd);
  }
  // With fewer spares the sockets could get numbers below 1024, and the test would pass without
  // reaching its case.
  ASSERT_EQ(spare.size(), 1100u);
  {
    // A new descriptor takes the lowest free number. With 1100 held open, the sockets made from
    // here on lie above 1024.
    test_master master(2, 3);
    fake_slave slave(master.port(), {});
    slave.start();
    ::testing::internal::CaptureStdout();
    master.wait_for_slaves(1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(master.run_batch({{1, 1}}));
    EXPECT_EQ(master.stored_observations(1, 3), (std::vector<double>{2.0, 4.0, 6.0}));
  }
  for (int fd : spare) ::close(fd);
}

TEST_F(RunManagerTest, EndsWithTheStatisticsAndStopsEverySlave) {
  ASSERT_EQ(kald_units().open(kalddata.irmr, "case.rmr", FileAction::write), 0);
  test_master master(2, 3);
  fake_slave one(master.port(), {});
  one.start();
  ::testing::internal::CaptureStdout();
  master.wait_for_slaves(1);
  fake_slave_options slow;
  // Node 2 must still be busy when it is stopped, so that it counts as lost during a run.
  slow.delay_ms = 20000;
  fake_slave two(master.port(), slow);
  two.start();
  master.wait_for_slaves(2);
  ::testing::internal::GetCapturedStdout();
  // Planted values make the line of node 1 exact, since real run times would differ from one test
  // run to the next.
  qorpriv.wall(1) = 1.5;
  qorpriv.num(1) = 2;
  qorpriv.text(1) = "d";
  qorpriv.oldtext(1) = "d";
  master.push(2, {1.0, 2.0});
  two.stop();  // lost while it runs: keeps its line
  EXPECT_EQ(master.wait_for(2), -1);
  // Differs from the 1.5 planted for node 1, which shows that the CPU total is taken from tsum and
  // not added up from the nodes' times. Elapsed time and speedup depend on the clock, so the
  // pattern leaves their digits open.
  qorpriv.tsum = 3.0;
  ::testing::internal::CaptureStdout();
  qorfin_();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Returns once the slave's thread has ended, which the stop command from qorfin_ brings about.
  one.join();
  EXPECT_TRUE(one.stopped());
  const std::regex layout(
      "\n Node   1      1\\.500    2 d\n Node   2      0\\.000    0 test client\n"
      " Total CPU time              3\\.0\n Total elapsed time +\\d+\\.\\d\n"
      " Speedup +\\d+\\.\\d\\d\\d\n");
  EXPECT_TRUE(std::regex_match(out, layout)) << out;
  kald_units().close(kalddata.irmr);
  const Lines record = read_lines("case.rmr");
  ASSERT_GE(record.size(), 5u);
  EXPECT_EQ(record[record.size() - 6], " QORSTATS:-");
  EXPECT_EQ(record[record.size() - 5], "   Node   1      1.500    2 d");
  EXPECT_TRUE(record[record.size() - 2].starts_with("   Total elapsed time "));
}

using RunManagerDeathTest = RunManagerTest;

TEST_F(RunManagerDeathTest, StopsOnTransfersOutOfRange) {
  // This style starts the test program afresh for the dying child instead of only forking, because
  // a fork copies just one thread and may leave locks held by the others.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test_master master(2, 3);
  // Far smaller than the sizes asked for below, so the range checks must come before the buffer is
  // touched.
  double buffer[2] = {0.0, 0.0};
  EXPECT_EXIT(tcpsend_(0, buffer, 1025, 1), ::testing::ExitedWithCode(1),
              "TCPSEND invalid size 1025");
  // 268435456 elements of 8 bytes are 2147483648 bytes, one more than a signed 32-bit integer can
  // hold.
  EXPECT_EXIT(tcpsend_(0, buffer, 8, 268435456), ::testing::ExitedWithCode(1),
              "TCPSEND invalid count 268435456");
  EXPECT_EXIT(tcpload_(0, 0, buffer, 8, 1), ::testing::ExitedWithCode(1),
              "TCPLOAD invalid count 1");
  EXPECT_EXIT(tcpsend_(5, buffer, 8, 1), ::testing::ExitedWithCode(1), "TCPSEND invalid node 5");
}

// A fake master on `listener` that sends a command 2 for two parameters with the definition
// block `block` (native byte order); with `await_close` it then waits for the slave to close.
std::thread definition_master(raw_listener& listener, std::string block, bool await_close) {
  // The thread refers to the caller's listener, which must therefore outlive it, but owns its copy
  // of the block.
  return std::thread([&listener, block = std::move(block), await_close] {
    raw_socket s = listener.accept();
    slave_greeting g;
    if (!fake_master_handshake(s, {}, g)) return;
    (void)s.send_text(run_command_bytes(byte_order(), 2, {1.0, 2.0}, {1, 0, 0, 0}) + block);
    // Holding the connection open makes sure that the slave stops over the data it read and not
    // over a lost master.
    if (await_close) (void)s.closed_within(20000);
  });
}

// A slave in this process receives a command 2 whose block would size memory beyond its case.
void receive_definition(std::int32_t bnstmp, std::int32_t last_nregadjpar) {
  raw_listener listener;
  const byte_order native;
  std::thread master = definition_master(
      listener, native.bytes<std::int32_t>(bnstmp) + native.bytes<std::int32_t>(last_nregadjpar),
      true);
  // Detached because the process is meant to end inside qorget_, before a join could be reached.
  master.detach();
  qorinit_(listener.address(), 8192);
  std::int32_t npar = 0, nobs = 0, reserved = 0, svda = 0;
  qorcast_(npar, nobs, reserved, svda);
  kalddata.svda = 1;
  // The slave's own case has 3 parameters, the measure for the sizes received: bnstmp 4 is above
  // it, and -1 is no size at all. With (3, 3) bnstmp is within it, so the second size has to be
  // checked too.
  svd_parm_data.bnpar = 3;
  KaldArray<double> par;
  par.allocate(1, 2);
  RunIntegers run;
  std::int32_t ifail = 0;
  qorget_(par, ifail, run);
}

TEST_F(RunManagerDeathTest, RefusesAnSvdAssistBlockBeyondItsOwnCase) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(receive_definition(4, 0), ::testing::ExitedWithCode(1),
              ": Invalid SVD-assist data from master.");
  EXPECT_EXIT(receive_definition(3, 3), ::testing::ExitedWithCode(1),
              ": Invalid SVD-assist data from master.");
  EXPECT_EXIT(receive_definition(-1, 0), ::testing::ExitedWithCode(1),
              ": Invalid SVD-assist data from master.");
}

// A slave in this process receives a whole command 2 and keeps each field of the block where it
// belongs: the definition columns come before the scale factors.
TEST_F(RunManagerTest, SlaveStoresEachFieldOfTheDefinitionBlock) {
  // The values differ from field to field so that a shift shows up. If the scale factors were read
  // before the definition columns, sf(1) would be 11 instead of 2.
  raw_listener listener;
  const byte_order native;
  // Closing after the block: the slave has it all in its socket buffer.
  std::thread master = definition_master(
      listener,
      native.bytes<std::int32_t>(2) + native.bytes<std::int32_t>(0) + native.bytes<double>(5.0) +
          native.bytes<double>(6.0) + native.bytes<double>(0.5) + native.bytes<double>(0.25) +
          native.bytes<double>(0.125) + native.bytes<std::int32_t>(0) +
          native.bytes<std::int32_t>(1) + native.bytes<std::int32_t>(0) +
          native.bytes<double>(11.0) + native.bytes<double>(12.0) + native.bytes<double>(21.0) +
          native.bytes<double>(22.0) + native.bytes<double>(2.0) + native.bytes<double>(4.0) +
          native.bytes<double>(8.0),
      false);
  qorinit_(listener.address(), 8192);
  EXPECT_EQ(qorkald.qorslave, 1);
  // A slave has the master as its one peer, so the 8192 passed in does not apply.
  EXPECT_EQ(qorkald.maxnode, 1);
  std::int32_t npar = 0, nobs = 0, reserved = 0, svda = 0;
  qorcast_(npar, nobs, reserved, svda);
  kalddata.svda = 1;
  SvdParmData& d = svd_parm_data;
  // The block brings only bnstmp and last_nregadjpar. The slave must already know bnpar and
  // last_nlscaladj to tell how many values follow.
  d.bnpar = 3;
  d.last_nlscaladj = 1;
  // What the slave needs besides the block to rewrite its template.
  d.bapar.allocate(1, 3);
  for (KaldArray<double>* a : {&d.blbound, &d.bubound, &d.bscale, &d.boffset}) a->allocate(1, 3);
  KaldArray<double> par;
  par.allocate(1, 2);
  RunIntegers run;
  std::int32_t ifail = 0;
  ::testing::internal::CaptureStdout();
  qorget_(par, ifail, run);
  ::testing::internal::GetCapturedStdout();
  kalddata.svda = 0;
  EXPECT_EQ(d.bnstmp, 2);
  EXPECT_EQ(d.svalue(1), 5.0);
  EXPECT_EQ(d.svalue(2), 6.0);
  EXPECT_EQ(d.sval(1), 0.5);
  EXPECT_EQ(d.sval(3), 0.125);
  EXPECT_EQ(d.bitrans(2), 1);
  ASSERT_EQ(d.ndim_tbx, 2);
  EXPECT_EQ(d.tbx(1, 1), 11.0);
  EXPECT_EQ(d.tbx(2, 1), 12.0);
  EXPECT_EQ(d.tbx(1, 2), 21.0);
  EXPECT_EQ(d.tbx(2, 2), 22.0);
  EXPECT_EQ(d.sf(1), 2.0);
  EXPECT_EQ(d.sf(2), 4.0);
  EXPECT_EQ(d.sf(3), 8.0);
  // The thread uses the local listener, and a std::thread destroyed without a join would end the
  // process.
  master.join();
}

TEST_F(RunManagerTest, AveragesTheRecentNonZeroDurations) {
  kalddata.nespar = 3;
  qorinit_(master_hostport(), 8192);
  // With nothing but a zero recorded the average is 0.0, not a division by a count of zero.
  EXPECT_EQ(average_time_(0.0), 0.0);
  EXPECT_EQ(qorpriv.nument_avbuf, 10);
  EXPECT_EQ(qorpriv.av_operating, 0);
  EXPECT_EQ(average_time_(2.0), 2.0);
  EXPECT_EQ(qorpriv.av_operating, 1);
  // Eight calls fill slots 3 to 10 of the ten, so that the next one has to wrap around.
  for (int i = 3; i <= 10; ++i) average_time_(4.0);
  // Slots: 0, 2, then eight 4s; the 11th call overwrites the 0.
  EXPECT_DOUBLE_EQ(average_time_(6.0), (2.0 + 8 * 4.0 + 6.0) / 10);
  // The index has wrapped to slot 1. With the zero overwritten, ten values count: (2 + 32 + 6) /
  // 10 = 4.
  EXPECT_EQ(qorpriv.ient_avbuf, 1);
}

TEST_F(RunManagerTest, ReadsTheWallClockInUtcWhateverTheZone) {
  const char* old = std::getenv("TZ");
  // Copied, because the text behind getenv's pointer may change once TZ is set. The zone used is
  // 5.5 hours off UTC, so a reading in local time would miss by 19800 seconds.
  const std::string kept = old != nullptr ? old : "";
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();
  // Bracketed by the fine system clock: time() reads the coarse clock, which
  // can still be in the previous second a few milliseconds after it ends.
  const auto seconds_now = [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const double before = seconds_now();
  const double wall = walltime_();
  const double after = seconds_now();
  // An unset TZ and an empty one mean different zones, so the earlier state is restored exactly,
  // and before the checks.
  if (old != nullptr) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  // The clock keeps whole milliseconds.
  EXPECT_GE(wall, before - 0.0011);
  // Cutting to milliseconds can only lower the reading, so the upper bound needs far less slack
  // than the lower one.
  EXPECT_LE(wall, after + 0.0001);
}

// Each month's offset of the day count, in a leap year and the years around one.
TEST_F(RunManagerTest, CountsTheDaysSince1970OfEveryMonth) {
  using namespace std::chrono;
  // 2100 is divisible by 4 but is no leap year, so a count that adds a day every fourth year fails
  // there.
  for (const int y : {1970, 2023, 2024, 2100}) {
    for (unsigned m = 1; m <= 12; ++m) {
      for (const unsigned d : {1u, 28u}) {
        const auto expected = sys_days(year(y) / month(m) / day(d)).time_since_epoch().count();
        EXPECT_EQ(walltime_days(y, m, d), expected) << y << "-" << m << "-" << d;
      }
    }
  }
  EXPECT_EQ(walltime_days(2024, 2, 29) + 1, walltime_days(2024, 3, 1));
}

TEST_F(RunManagerTest, StampsEventsWithDayMonthAndTime) {
  EXPECT_TRUE(std::regex_match(record_event_stamp(),
                               std::regex(R"(   \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d\.\d\d)")));
  // Date and time come from one reading; hundredths are cut, not rounded.
  testing::scripted_clock clock;
  scoped_kald_clock use{clock};
  // Rounding would turn 59.999 into 60.00, a second that does not exist, and would leave the date
  // a day behind.
  clock.now = {2026, 12, 31, 23, 59, 59.999};
  EXPECT_EQ(record_event_stamp(), "   31 Dec 23:59:59.99");
  // 0.29 * 100 is 28.999999999999996 in binary floating point, so cutting that product directly
  // would print .28.
  clock.now = {2027, 1, 1, 0, 0, 0.29};
  EXPECT_EQ(record_event_stamp(), "   01 Jan 00:00:00.29");
}

TEST_F(RunManagerTest, IgnoresASleepOutOfRange) {
  const auto start = std::chrono::steady_clock::now();
  msleep_(-1);
  // One millisecond more than an hour. If either value were taken as a real wait, the bound of 100
  // ms would show it.
  msleep_(3600001);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace kald::testing
