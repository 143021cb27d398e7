// What leaves the controller in a support bundle: whole or not at all, and without secrets.

#include <sys/stat.h>

#include "host/base/ut_Archive.h"
#include "host/console/fw_Console.h"
#include "host/service/fw_ConfigFile.h"
#include "ops/op_Redactor.h"
#include "ops/op_SupportBundle.h"
#include "support/SimulatedController.h"
#include "support/Users.h"

namespace services::ops {
namespace {

// Every secret of these tests has it.
const std::string marker = "M4rk";

TEST(Redactor, TakesOutWhatIsOrLooksSecret) {
  Redactor redactor;
  redactor.addSecret("M4rkKnown");
  redactor.addSecret("M4rkKnownLonger");
  redactor.addSecret("M4rk \"in\\quotes\nM4rkSecondLine");
  redactor.addSecret("xy");
  const std::array<const char*, 2> rows[] = {
      {"nothing here: of eve@example.com at 03:04:05", nullptr},
      {"command passed its limit; monkeys key in tokens and hashes", nullptr},
      {"of M4rkKnownLongerM4rkKnown, (M4rkKnown)", "of (secret), ((secret))"},
      {"M4rk \"in\\quotes M4rkSecondLine", "(secret) (secret)"},
      {R"-({"a":"M4rk \"in\\quotes"})-", R"-({"a":"(secret)"})-"},
      {"GET /?q=M4rk%20%22in%5Cquotes&n=1", "GET /?q=(secret)&n=1"},
      {"xyz (xy) ixy xy", "xyz ((secret)) ixy (secret)"},
      {"get http://eve:M4rk/@M4rk@host:80/a now", "get http://(secret)@host:80/a now"},
      {"to http://eve:M4rk", "to http://(secret)"},
      {"to http://eve:80M4rk  -", "to http://(secret)  -"},
      {"to http://host:80/a and http://[::1]:80 and http://host", nullptr},
      {"of M4rkKno", "of (secret)"},
      {"M4rkKno  M4rkKn\tM4rkKnown", "(secret)  (secret)\t(secret)"},
      {"-t eve:M4rk@relay", "-t (secret)@relay"},
      {"db.Password = M4rk with M4rk, m=1", "db.Password = (secret)"},
      {R"({"ApiKey" : "M4rk", "b": 1})", "{\"ApiKey\" : (secret)"},
      {"cifs rw,PASSWORD=M4rk,vers=3", "cifs rw,PASSWORD=(secret)"},
      {"/bin/db --auth-token M4rk -v", "/bin/db --auth-token (secret)"},
      {"curl -u eve:M4rk 127.0.0.1", "curl -u (secret)"},
      {"ls -u 12:00 -u", "ls -u (secret)"},
      {"rocommunity M4rk default", "rocommunity (secret)"},
      {"createUser eve SHA M4rk", "createUser (secret)"},
      {"Authorization: Basic M4rk", "Authorization: (secret)"},
      {"password:", nullptr},
      {"\xff password=\xfe M4rk", "\xff password=(secret)"},
  };
  for (const auto& [line, left] : rows) {
    EXPECT_EQ(redactor.line(line), left == nullptr ? line : left);
  }
  EXPECT_EQ(redactor.text("a\n-----BEGIN RSA PRIVATE KEY-----\nM4rk\nM4rk\n-----END RSA PRIVATE "
                          "KEY-----\nb\n"),
            "a\n(secret)\n(secret)\n(secret)\n(secret)\nb\n");
}

class Bundle : public testing::Test {
 protected:
  Bundle() {
    ::setenv("MC_LOG_DIR", "/log", 1);
    for (const char* directory : {"/log", "/out", "/proc/net", "/cfg/sysinfo", "/etc"}) {
      std::filesystem::create_directories(controller.machine.root() + directory);
    }
    controller.build();
  }

  std::string real(const std::string& path) const { return controller.machine.root() + path; }

  // The reply, its code in front.
  std::string make(const std::string& file) const {
    framework::Console console;
    supportBundle(console, utility::Arguments({file}));
    std::string text;
    const int code = console.takeReply(text);
    return std::to_string(code) + " " + text;
  }

  std::string outputOf(const std::string& command) const {
    const std::string file = real("/output");
    EXPECT_EQ(std::system((command + " >" + file).c_str()), 0) << command;
    return controller.readFile("/output");
  }
  // What one of the bundle's files holds; of none in particular, of all with their headers.
  std::string contentOf(const std::string& bundle, const std::string& file = "") const {
    return file.empty() ? outputOf("gzip -dc " + real(bundle))
                        : outputOf("tar xzOf " + real(bundle) + " support/" + file);
  }

  test::SimulatedController controller;
};

// The places where a secret can be: the configuration, the store, users, logs, command lines, what
// the machine has mounted.
TEST_F(Bundle, HoldsNoSecret) {
  const test::SysInfoSetting store({{"SnmpReadCommunity", "M4rkStored"}}, {});
  const test::Users users({{{"user eve", "Interfaces"}, "SnmpUser"},
                           {{"user eve", "Password"}, "M4rkOf,Eve"},
                           {{"user adam", "Password"}, "$M4rk$hash"}});
  controller.writeFile("/etc/key.pem", "-----BEGIN PRIVATE KEY-----\nM4rk\n");
  controller.writeFile("/mc.toml", R"([sysinfo]
SnmpWriteCommunity = "M4rkWrite"
[other]
password = "M4rk\"with\\signs\u0021"
token = """
M4rkFirst
M4rkSecond"""
key = "/etc/key.pem"
run = ["--password", "M4rkNext", 'x "M4rkWrite"', "http://eve:M4rkUrl@host"]
"in.a.\"table\"" = {secret = 'M4rk\literal', words = 'M4rk"with\signs! is one'}
)");
  framework::Config::setConfig(framework::ConfigFile(real("/mc.toml")).config());
  controller.addProcess(77, "/bin/db --password M4rkTyped -v");
  controller.addProcess(78, "/bin/sh -c PGPASSWORD=M4rkTyped " + std::string(5000, 'a'));
  controller.writeFile("/proc/mounts", "//host/a /a cifs rw,password=M4rkMount 0 0\n");
  const std::string known =
      "M4rkStored M4rkWrite M4rkOf,Eve $M4rk$hash M4rkFirst M4rkSecond "
      "M4rk\"with\\signs! M4rk\\literal\n";
  std::string log = "\xff\xfe binary\x01\n" + known;
  for (const std::size_t border : {16384U, 32768U, 65536U}) {
    log += std::string(border - log.size() - 8, 'x') + "\n of " + known;
  }
  log += "-----BEGIN RSA PRIVATE KEY-----\nM4rk\n-----END RSA PRIVATE KEY-----\n" +
         std::string(70000, 'y') + known + "last whole line\ncut: M4rkStor";
  for (const char* file :
       {"mc.log", "mc.log.000003", "crash.events", "daemon.history", "flight", "web.audit"}) {
    controller.writeFile(std::string("/log/") + file, log);
  }
  controller.writeFile("/cfg/sysinfo/suspensions", known);
  ASSERT_EQ(make("/out/b.tgz"), "0 Saved the support bundle to /out/b.tgz\n");
  const std::string all = contentOf("/out/b.tgz");
  EXPECT_EQ(all.find(marker), std::string::npos);
  for (const char* left : {"/bin/db --password (secret)\n", "-c PGPASSWORD=(secret)\n",
                           "cifs rw,password=(secret)\n"}) {
    EXPECT_NE(all.find(left), std::string::npos) << left;
  }
  EXPECT_FALSE(controller.log.has(marker));
  EXPECT_TRUE(contentOf("/out/b.tgz", "log/web.audit")
                  .ends_with("(a line of more than 65536 bytes)\nlast whole line\n"));
  EXPECT_EQ(contentOf("/out/b.tgz", "configuration.toml"),
            R"-("other.in.a.\"table\".secret" = "(secret)"
"other.in.a.\"table\".words" = "(secret) is one"
other.key = "/etc/key.pem"
other.password = "(secret)"
other.run = ["--password", "(secret)", "x \"(secret)\"", "http://(secret)@host"]
other.token = "(secret)"
sysinfo.SnmpWriteCommunity = "(secret)"
)-");
}

TEST_F(Bundle, IsBoundedAndSaysWhatItLeavesOut) {
  controller.writeFile("/log/crash.events", "an event\n");
  std::filesystem::resize_file(real("/log/crash.events"), 200 << 20);
  ASSERT_EQ(::mkfifo(real("/log/flight").c_str(), 0600), 0);
  std::filesystem::create_symlink(real("/log/crash.events"), real("/log/web.audit"));
  ASSERT_EQ(make("/out/b.tgz"), "0 Saved the support bundle to /out/b.tgz\n");
  struct stat status {};
  ASSERT_EQ(::stat(real("/out/b.tgz").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode, S_IFREG | 0600U);
  EXPECT_LT(status.st_size, 100000);
  EXPECT_EQ(contentOf("/out/b.tgz", "left-out.txt"),
            "/cfg/sysinfo/suspensions: No such file or directory\n"
            "/log/daemon.history: No such file or directory\n/log/flight: no regular file\n"
            "/log/crash.events: all but the last 8388608 bytes\n"
            "/log/web.audit: Too many levels of symbolic links\n"
            "/log/web.audit.1: No such file or directory\n");
}

TEST_F(Bundle, IsANewFileOrNone) {
  controller.writeFile("/out/file", "old");
  std::filesystem::create_directory(real("/out/directory"));
  std::filesystem::create_symlink("nowhere", real("/out/link"));
  ASSERT_EQ(::mkfifo(real("/out/fifo").c_str(), 0600), 0);
  for (const char* there : {"file", "directory", "link", "fifo"}) {
    EXPECT_EQ(make(std::string("/out/") + there),
              std::string("13 Cannot write file /out/") + there + ": File exists\n");
  }
  EXPECT_EQ(make("/no/b"), "13 Cannot write file /no/b: No such file or directory\n");
  framework::Console::setClientGone([] { return true; });
  EXPECT_EQ(make("/out/b"), "13 Cannot write file /out/b: Operation canceled\n");
  framework::Console::setClientGone(nullptr);
  {
    const test::Limit full(RLIMIT_FSIZE, 1000);
    EXPECT_EQ(make("/out/b"), "13 Cannot write file /out/b: File too large\n");
  }
  EXPECT_EQ(test::countOf(real("/out").c_str()), 4);
  controller.writeFile(utility::Archive::temporaryName("/out/b"), "what a kill has left");
  EXPECT_EQ(make("/out/b"), "0 Saved the support bundle to /out/b\n");
  EXPECT_EQ(test::countOf(real("/out").c_str()), 5);
  {
    utility::Archive late("/out/late");
    late.add("a", "b");
    controller.writeFile("/out/late", "somebody's");
    EXPECT_EQ(late.finish(), EEXIST);
  }
  EXPECT_EQ(controller.readFile("/out/late") + controller.readFile("/out/file"), "somebody'sold");
  EXPECT_EQ(test::countOf(real("/out").c_str()), 6);
}

}  // namespace
}  // namespace services::ops
