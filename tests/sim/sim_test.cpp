// The scenario runner end to end: scripts run by a copy of the kostka binary on the test
// content (tests/sim/content), checked through exit status, stdout and stderr.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What one run left behind. Status stays -1 when the command did not exit normally, so it can
// never be taken for an exit code the tests expect.
struct SimRun {
  int status = -1;
  std::string out, err;
  // The dump lines.
  std::vector<json> dumps() const {
    std::vector<json> lines;
    std::istringstream in(out);
    // Parsing throws on a line that is not JSON, so stray text on stdout fails the test at this
    // point instead of being passed over. Empty output gives an empty list, which callers must
    // check before they index into it.
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }
};

// Reads the bytes unchanged, which matters for the pictures as well as the text. A file that
// cannot be opened gives an empty string and no error, so a caller that needs content has to check
// the size.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a scratch folder of its own and the helpers that start the binary. Googletest
// builds a new fixture object per test, so nothing in the folder carries over from one test to the
// next, while several runs inside one test share it.
class SimTest : public ::testing::Test {
 protected:
  // The process id keeps test programs running side by side apart, and the test name does the same
  // for tests within one process. The initializer runs before the constructor body, so the path is
  // ready when the folder is made.
  fs::path dir =
      fs::temp_directory_path() / ("kostka_sim_" + std::to_string(::getpid()) + "_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());

  SimTest() { fs::create_directories(dir); }
  // Takes the scripts, captured output, profile databases and pictures with it, so a test that
  // opened a file here should close it before it ends.
  ~SimTest() override { fs::remove_all(dir); }

  // Runs a script (JSON text) with extra command-line arguments.
  SimRun run(const std::string& script, const std::string& args = "", const std::string& env = "") {
    // The counter is shared by the whole process and gives each script a fresh file name. The two
    // output files keep fixed names and are overwritten by the next run, which is why their text
    // is copied into the result before returning.
    static int n = 0;
    fs::path file = dir / ("script" + std::to_string(++n) + ".json");
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before the binary starts to read it.
    std::ofstream(file) << script;
    fs::path out = dir / "out.txt", err = dir / "err.txt";
    // The shell takes the leading NAME='value' words as environment for this one command, so env
    // must hold such assignments or be empty. The script and output paths are quoted here, but
    // args goes in as it is and is split into words, so callers quote any path inside it. Input
    // comes from /dev/null, so a run cannot sit waiting on the terminal.
    std::string cmd = env +
                      " KOSTKA_CONTENT='" KOSTKA_SIM_CONTENT "' '" KOSTKA_SIM_BINARY "' sim '" +
                      file.string() + "' " + args + " >'" + out.string() + "' 2>'" + err.string() +
                      "' </dev/null";
    // system() returns a wait status, not the exit code: on Linux a plain exit with 2 comes back
    // as 512, and WEXITSTATUS turns it into 2 again. A run killed by a signal shows up as -1 or as
    // the shell's 128 plus the signal number, for example 139 for a segmentation fault, so it
    // matches none of the codes 0 to 3 checked here.
    int raw = std::system(cmd.c_str());
    SimRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readAll(out);
    r.err = readAll(err);
    return r;
  }

  // A script on the start scene with the given steps.
  SimRun steps(const std::string& list, const std::string& args = "", const std::string& env = "") {
    // The list is the inside of a JSON array: step objects separated by commas, with no comma at
    // the end. Messages from the runner number these steps from 1.
    return run(R"js({"scene": "Start", "steps": [)js" + list + "]}", args, env);
  }

  // The value of one query after the steps.
  json value(const std::string& list, const std::string& query) {
    // The dump is appended as one more step, so a separator is needed just when steps come before
    // it; with an empty list a comma would make the script invalid JSON.
    std::string sep = list.empty() ? "" : ", ";
    SimRun r = steps(list + sep + R"js({"dump": [")js" + query + R"js("]})js");
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed run carries on from
    // here and the next lines must cope with missing output.
    EXPECT_EQ(r.status, 0) << r.err;
    auto d = r.dumps();
    // The text never equals a number a caller expects, so the comparison fails readably instead of
    // back() being called on an empty vector.
    if (d.empty()) return json("no dump");
    // The last line belongs to the dump added above, even if the list contained dumps of its own.
    // A query missing from it reads as null.
    return d.back()["values"][query];
  }
};

// Covers the forms a query and an expected value can take. Indices count from 0: simProbe and
// simProbe[0] mean the first one, simProbe[1] is the one on Wrog, and [9] is absent because the
// scene has five. Waiting 0.5 s runs 30 frames of 1/60 s, which the ge and le bounds of 30 pin
// exactly, and approx 1.6 with tol 0.2 accepts 1.4 to 1.8.
TEST_F(SimTest, PassingExpectationsOverTheCoreQueries) {
  SimRun r = run(R"js({"scene": "Start",
    "profile": {"cLvl": 0, "monety": 150, "nick": "ala", "x": 2.5, "c": {"float": 0}},
    "steps": [
      {"expect": {"scene": "Start", "time": 0, "profile:monety": 150, "profile:nick": "ala",
                  "profile:x": 2.5, "profile:c": 0, "profile:brak": {"absent": true}}},
      {"wait": 0.5},
      {"expect": {"time": 0.5, "time": {"in": [0.49, 0.51]}}},
      {"expect": {"Gracz.position": [1, 2, 3], "Gracz.euler": [0, 90, 0],
                  "Gracz.tag": "Player", "Gracz.childCount": 2,
                  "Gracz.children": ["Bron", "Plecak"], "Gracz/Bron.parent": "Gracz",
                  "Gracz.parent": null, "Gracz/Plecak.active": false,
                  "Gracz/Plecak.activeSelf": false, "Gracz/Bron.active": true,
                  "//Bron.tag": "bron", "//Plecak.name": "Plecak",
                  "Brak.position": {"absent": true}, "Gracz/Brak": {"absent": true},
                  "simProbe.licznik": 0, "simProbe[1].licznik": 5,
                  "Wrog#simProbe.licznik": 5, "Wrog#simProbe.enabled": true,
                  "simProbe[9]": {"absent": true},
                  "Gracz#simProbe.obiekt": "Canvas/HUD/Coins",
                  "Gracz#simProbe.obiekt.text": "x150",
                  "Wrog#simProbe.partner.position": [1, 2, 3],
                  "Gracz#simProbe.lista": [4, 5, 6], "Gracz#simProbe.lista[1]": 5,
                  "Gracz#simProbe.lista[7]": {"absent": true},
                  "Gracz#simProbe.predkosc": {"approx": 1.6, "tol": 0.2},
                  "Gracz#simProbe.klatki": {"ge": 30, "le": 30},
                  "Gracz.position": {"ge": [1, 2, 3]},
                  "Gracz.components": {"contains": "simProbe"},
                  "Gracz#simProbe.napis": {"contains": "tar"},
                  "Ukryty#simProbe": {"absent": true}}}
    ]})js");
  EXPECT_EQ(r.status, 0) << r.err;
  // Expectations that hold print nothing, since stdout is kept for dump lines.
  EXPECT_EQ(r.out, "");
}

TEST_F(SimTest, AFailedExpectationNamesStepQueryExpectedAndActual) {
  // The fragments also fix how values are printed: the expected side appears as the script wrote
  // it, [1,2,4], while a position read from the game appears as floats, [1.0,2.0,3.0]. The last
  // case shows that 150.001 does not pass for 150, so the default comparison is tighter than a
  // thousandth here.
  struct Case {
    std::string expect, fragment;
  } cases[] = {
      {R"js("profile:monety": 140)js", "expect 'profile:monety': expected 140, got 150"},
      {R"js("Gracz.position": [1, 2, 4])js", "expected [1,2,4], got [1.0,2.0,3.0]"},
      {R"js("Brak.tag": "x")js", "expected \"x\", got absent"},
      {R"js("Gracz.tag": {"absent": true})js", "got \"Player\""},
      {R"js("profile:monety": {"ge": 151})js", "expected {\"ge\":151}, got 150"},
      {R"js("profile:monety": {"in": [0, 149]})js", "got 150"},
      {R"js("Gracz.children": {"contains": "Kask"})js", "got [\"Bron\",\"Plecak\"]"},
      {R"js("profile:monety": 150.001)js", "got 150"},
  };
  for (const Case& c : cases) {
    // The failing expectation is the third step, after a frame and an expectation that holds, so
    // the number in the message is shown to count passed steps too. The dump behind it would write
    // to stdout if the run went on.
    SimRun r = run(R"js({"scene": "Start", "profile": {"monety": 150}, "steps": [
      {"frames": 1}, {"expect": {"scene": "Start"}}, {"expect": {)js" +
                   c.expect + R"js(}}, {"dump": ["scene"]}]})js");
    EXPECT_EQ(r.status, 1) << c.expect << "\n" << r.err;
    EXPECT_NE(r.err.find("step 3: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos) << c.fragment << "\n" << r.err;
    // The run stops at the failure.
    EXPECT_EQ(r.out, "") << c.expect;
  }
}

// Status 2 means the script could not be carried out, as opposed to 1 for an expectation that did
// not hold. The table mixes errors of form, such as an unknown key, with names that need the
// loaded scene to be judged, such as a method or an object.
TEST_F(SimTest, AMalformedScriptOrUnknownNameExitsWithTwoAndSaysWhere) {
  // Fragments leave out what varies: the case with an absolute path ends at its first slash
  // because the content folder differs between machines. Second loads by its plain name in other
  // tests, so the refusals of its path forms are about the path and not about a scene that does
  // not exist. The profile number 3000000000 lies above 2147483647, the largest 32-bit signed
  // integer.
  struct Case {
    std::string script, fragment;
  } cases[] = {
      {R"js({"steps": [)js", "invalid JSON at line 1"},
      {R"js([1, 2])js", "must be a JSON object"},
      {R"js({"scene": "Start"})js", "missing the list \"steps\""},
      {R"js({"stepz": []})js", "unknown top-level key 'stepz'"},
      {R"js({"scene": "Nowhere", "steps": []})js", "scene: cannot load 'Nowhere'"},
      {R"js({"profile": {"a": true}, "steps": []})js", "profile key 'a'"},
      {R"js({"profile": {"a": 3000000000}, "steps": []})js", "does not fit a 32-bit integer"},
      {R"js({"steps": [{"wait": 1}, {"jump": 2}]})js", "step 2: unknown step ('jump')"},
      {R"js({"steps": [{"wait": 1, "frames": 2}]})js", "step 1: has two verbs"},
      {R"js({"steps": [{"wait": -1}]})js", "step 1: wait must not be negative"},
      {R"js({"steps": [{"frames": 1.5}]})js", "step 1: frames must be a whole number"},
      {R"js({"steps": [{"key": "R"}]})js", "step 1: key: missing \"state\""},
      {R"js({"steps": [{"key": "R", "state": "held"}]})js", "must be \"down\", \"up\" or \"tap\""},
      {R"js({"steps": [{"pointer": "tap"}]})js", "exactly one of \"at\", \"on\" and \"ray\""},
      {R"js({"steps": [{"dump": ["Nic#Zadna.x"]}]})js", "step 1: 'Nic#Zadna.x': no component type"},
      {R"js({"steps": [{"dump": ["count(kolor=red)"]}]})js", "unknown filter 'kolor=red'"},
      {R"js({"steps": [{"expect": {"x": {"in": [1]}}}]})js", "malformed expectation"},
      {R"js({"steps": [{"screenshot": "../x.png"}]})js", "must be a plain file name"},
      {R"js({"steps": [{"wait": 1}, {"expect": {"Gracz.kolor": 1}}]})js",
       "step 2: 'Gracz.kolor': objects have no property 'kolor'"},
      {R"js({"steps": [{"expect": {"Gracz#simProbe.kolor": 1}}]})js",
       "'simProbe' has no field or property 'kolor'"},
      {R"js({"steps": [{"call": "Brak#simProbe.dodaj", "args": [1]}]})js",
       "step 1: 'Brak#simProbe': no such object or component"},
      {R"js({"steps": [{"call": "simProbe.odejmij"}]})js", "no method 'odejmij'"},
      {R"js({"steps": [{"call": "simProbe.dodaj", "args": ["x"]}]})js",
       "'simProbe.dodaj' argument 1: expected an integer"},
      {R"js({"steps": [{"call": "simProbe.dodaj"}]})js", "takes 1 argument(s), got 0"},
      {R"js({"steps": [{"set": "simProbe.napis", "value": 3}]})js", "expected a text, got 3"},
      {R"js({"steps": [{"set": "stan.brak", "value": 3}]})js", "'stan': no field 'brak'"},
      {R"js({"steps": [{"load": "Nowhere"}]})js", "step 1: cannot load scene 'Nowhere'"},
      {R"js({"steps": [{"load": 9}]})js", "cannot load build index 9"},
      // Scenes, like templates and pictures, stay inside the content folder.
      {R"js({"steps": [{"load": "../scenes/Second"}]})js", "cannot load scene '../scenes/Second'"},
      {R"js({"scene": "../scenes/Second", "steps": []})js", "cannot load '../scenes/Second'"},
      {R"js({"steps": [{"load": ")js" KOSTKA_SIM_CONTENT R"js(/scenes/Second"}]})js",
       "cannot load scene '/"},
      {R"js({"steps": [{"spawn": "testy/brak"}]})js", "no template 'testy/brak'"},
      {R"js({"steps": [{"destroy": "Brak"}]})js", "'Brak': no such object or component"},
      {R"js({"steps": [{"pointer": "tap", "on": "Gracz"}]})js", "not a UI element"},
      {R"js({"steps": [{"pointer": "move", "at": [1, 2], "id": 500}]})js",
       "pointer id must be a whole number from -1 to 99"},
      {R"js({"steps": [{"key": "R", "state": "move"}]})js", "must be \"down\", \"up\" or \"tap\""},
      {R"js({"steps": [{"text": ""}]})js", "step 1: text must be a non-empty string"},
      {R"js({"steps": [{"screen": [0, 720]}]})js", "screen width must be a whole number"},
      {R"js({"seed": -1, "steps": []})js", "seed must be a whole number of at least 0"},
  };
  for (const Case& c : cases) {
    std::string script = c.script;
    // Scripts without a scene start in build index 0, the start scene.
    SimRun r = run(script);
    // EXPECT rather than ASSERT lets the remaining cases run after one has failed, and the script
    // in the message tells which case it was.
    EXPECT_EQ(r.status, 2) << c.script << "\n" << r.err;
    EXPECT_NE(r.err.find(c.fragment), std::string::npos)
        << c.script << "\nwanted: " << c.fragment << "\ngot: " << r.err;
  }
}

TEST_F(SimTest, DumpWritesOneJsonLinePerStepAndNothingElse) {
  // The steps count 1 to 6, so the dumps are steps 3 and 6. Three frames make 0.05 s, and the 0.1
  // s wait adds six more, so the time of the second line is 9/60 = 0.15. The time query gives 0.1
  // there because it starts again with the loaded scene.
  SimRun r = steps(R"js({"call": "Gracz#simProbe.drukuj", "args": ["hello"]},
                   {"frames": 3}, {"dump": ["scene", "profile:brak", "Gracz.name"]},
                   {"load": "Second"}, {"wait": 0.1}, {"dump": "time"})js");
  ASSERT_EQ(r.status, 0) << r.err;
  // Comparing the exact text fixes the order of the values as well, which is that of the queries
  // and not alphabetical. A profile key that does not exist is written as null, and a dump may
  // name a single query without a list.
  EXPECT_EQ(r.out,
            "{\"step\":3,\"time\":0.05,\"values\":{\"scene\":\"Start\",\"profile:brak\":null,"
            "\"Gracz.name\":\"Gracz\"}}\n"
            "{\"step\":6,\"time\":0.15,\"values\":{\"time\":0.1}}\n");
  // What game code prints goes to stderr.
  EXPECT_NE(r.err.find("hello"), std::string::npos);
}

TEST_F(SimTest, WaitsRunWholeFrames) {
  // Frames last 1/60 s, so 0.5 s is 30 of them. Each call of value() starts a new process, so the
  // count begins at 0 again every time.
  EXPECT_EQ(value(R"js({"wait": 0.5})js", "Gracz#simProbe.klatki"), 30);
  // Rounded up, but a decimal a hair over a frame boundary is not one frame more.
  EXPECT_EQ(value(R"js({"wait": 0.01})js", "Gracz#simProbe.klatki"), 1);
  // A wait of 0.1 s is 6 frames, and the 2 explicit ones make 8.
  EXPECT_EQ(value(R"js({"wait": 0.1}, {"frames": 2})js", "Gracz#simProbe.klatki"), 8);
  // A wait of zero is accepted and runs no frame, where a negative one is refused.
  EXPECT_EQ(value(R"js({"wait": 0})js", "Gracz#simProbe.klatki"), 0);
}

TEST_F(SimTest, CallsAndSetsConvertTheirArguments) {
  // Text given for a reference is looked up as an object or component and reads back as its path:
  // //Bron is found by name and comes back as Gracz/Bron. The component at index 1 is Wrog's,
  // whose 5 plus 4 gives the 9 expected. The component on Gracz is disabled before any frame runs,
  // so its frame count must still be 0 after two frames.
  SimRun r = steps(R"js(
    {"call": "Gracz#simProbe.ustaw", "args": ["nowy", 3, true, [1, 2.5, 3]]},
    {"call": "simProbe[1].dodaj", "args": [4]},
    {"call": "Wrog#simProbe.wskaz", "args": ["//Bron"]},
    {"call": "Wrog#simProbe.polacz", "args": ["Postac#simProbe"]},
    {"set": "Gracz#simProbe.licznik", "value": 9},
    {"set": "Gracz#simProbe.predkosc", "value": 0.25},
    {"set": "Gracz#simProbe.obiekt", "value": "Gracz/Bron"},
    {"set": "Gracz#simProbe.enabled", "value": false},
    {"set": "Gracz/Bron.active", "value": false},
    {"set": "Wrog.position", "value": [0, 5, 0]},
    {"expect": {"Gracz#simProbe.napis": "nowy", "Gracz#simProbe.predkosc": 0.25,
                "Gracz#simProbe.flaga": true, "Gracz#simProbe.cel": [1, 2.5, 3],
                "Wrog#simProbe.licznik": 9, "Wrog#simProbe.obiekt": "Gracz/Bron",
                "Wrog#simProbe.partner": "Postac", "Gracz#simProbe.licznik": 9,
                "Gracz#simProbe.obiekt.active": false, "Gracz#simProbe.enabled": false,
                "Wrog.position": [0, 5, 0]}},
    {"frames": 2},
    {"expect": {"Gracz#simProbe.klatki": 0}})js");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SimTest, GlobalTargetsReadWriteAndCall) {
  // A path may continue through a reference held by the global. Adding 2 through stan.sonda shows
  // up in Gracz#simProbe.licznik, so both reach the same component. Once Gracz is destroyed, the
  // reference and anything read through it count as absent instead of ending the run with an
  // error.
  SimRun r = steps(R"js(
    {"frames": 1},
    {"expect": {"stan.punkty": 0, "stan.gracz": "Gracz", "stan.gracz.position": [1, 2, 3],
                "stan.sonda.licznik": 0, "stan.sonda.obiekt.text": "x150"}},
    {"call": "stan.dodajPunkty", "args": [-500]},
    {"set": "stan.nazwa", "value": "ala"},
    {"call": "stan.sonda.dodaj", "args": [2]},
    {"expect": {"stan.punkty": -500, "stan.nazwa": "ala", "Gracz#simProbe.licznik": 2}},
    {"destroy": "Gracz"},
    {"expect": {"stan.gracz": {"absent": true}, "stan.gracz.position": {"absent": true}}})js");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SimTest, ScenesLoadByNameAndIndexAndTimeStartsAgain) {
  // The second of waiting before the load must not show in the new scene, whose time begins at 0.
  // Index 0 brings back the start scene, and the Gracz that was absent in Second exists again.
  SimRun r = steps(R"js(
    {"wait": 1}, {"load": "Second"},
    {"expect": {"scene": "Second", "time": 0, "count(tag=druga)": 1, "Gracz": {"absent": true}}},
    {"wait": 0.25}, {"expect": {"time": 0.25}},
    {"load": 0}, {"expect": {"scene": "Start", "Gracz.name": "Gracz"}})js");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SimTest, SpawnDestroyAndCounting) {
  // The operator = wants the whole text and ~= a part of it, so przeciwnik matches one tag exactly
  // but two in part; filters joined by a comma must both hold. Each spawned kulka brings a
  // simProbe, so the final count is 5 + 2, less the one destroyed with Druga and the one taken
  // from Wrog, which is 5 again. Without a name, a spawned object is called after its template
  // with (Clone) added.
  SimRun r = steps(R"js(
    {"expect": {"count(tag=przeciwnik)": 1, "count(tag~=przeciwnik)": 2,
                "count(name~=Wr)": 2, "count(name=Wrog,tag=przeciwnikBoss)": 1,
                "count(type=simProbe)": 5, "count(tag=kulka)": 0}},
    {"spawn": "testy/kulka", "at": [1, 0, 0]},
    {"spawn": "testy/kulka", "at": [2, 0, 0], "euler": [0, 45, 0], "name": "Druga",
     "parent": "Gracz"},
    {"expect": {"count(tag=kulka)": 2, "kulka(Clone).position": [1, 0, 0],
                "Gracz/Druga.position": [2, 0, 0], "Gracz/Druga.euler": [0, 45, 0],
                "Gracz/Druga/Srodek.name": "Srodek", "Gracz/Druga#simProbe.licznik": 7,
                "objects(tag=kulka)": [
                  {"name": "Druga", "tag": "kulka", "position": [2, 0, 0],
                   "euler": [0, 45, 0], "parent": "Gracz"},
                  {"name": "kulka(Clone)", "tag": "kulka", "position": [1, 0, 0],
                   "euler": [0, 0, 0], "parent": null}]}},
    {"frames": 1},
    {"expect": {"Gracz/Druga#simProbe.klatki": 1}},
    {"destroy": "Gracz/Druga"}, {"destroy": "Wrog#simProbe"},
    {"expect": {"count(tag=kulka)": 1, "Gracz/Druga": {"absent": true}}},
    {"frames": 1},
    {"expect": {"Wrog#simProbe": {"absent": true}, "Wrog.name": "Wrog",
                "count(type=simProbe)": 5}})js");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SimTest, KeysMouseAndAxesReachTheGame) {
  // A tap counts as one press held for one frame, however many frames follow. Holding R for 4
  // frames adds a second press and brings the held count to 1 + 4 = 5. Input needs frames after it
  // to be seen by the game, and an axis keeps its value until a later step sets another, which is
  // why it is put back to 0. The mouse movement of 30 is read by the game as about 3.
  SimRun r = steps(R"js(
    {"key": "R", "state": "tap"}, {"frames": 3},
    {"expect": {"Gracz#simProbe.wcisniecia": 1, "Gracz#simProbe.trzymane": 1}},
    {"key": "R", "state": "down"}, {"frames": 4}, {"key": "R", "state": "up"}, {"frames": 2},
    {"expect": {"Gracz#simProbe.wcisniecia": 2, "Gracz#simProbe.trzymane": 5}},
    {"mouse": 0, "state": "tap"}, {"frames": 2},
    {"mouse_move": [30, 0]}, {"frames": 2},
    {"axis": {"Horizontal": 0.5}}, {"frames": 2},
    {"expect": {"Gracz#simProbe.myszy": 1, "Gracz#simProbe.ruchX": {"approx": 3},
                "Gracz#simProbe.poziomo": 0.5}},
    {"axis": {"Horizontal": 0}}, {"frames": 1},
    {"expect": {"Gracz#simProbe.poziomo": 0}})js");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SimTest, PointerStepsGiveUiEvents) {
  // The event list keeps growing, so the second expectation repeats the first three events. The
  // point [400, 300] must lie on the button for its half to hold. No frames step follows the drag:
  // that step runs what it needs itself, and its events are there for the next expectation.
  SimRun r = steps(R"js(
    {"pointer": "tap", "on": "Canvas/HUD/Btn"}, {"frames": 2},
    {"expect": {"Canvas/HUD/Btn#simProbe.zdarzenia": ["down", "up", "click"]}},
    {"pointer": "down", "at": [400, 300]}, {"frames": 1},
    {"pointer": "up", "at": [400, 300]}, {"frames": 1},
    {"expect": {"Canvas/HUD/Btn#simProbe.zdarzenia":
                ["down", "up", "click", "down", "up", "click"]}},
    {"drag": {"from": "Canvas/HUD/Btn", "to": "Canvas/HUD/Cel"}},
    {"expect": {"Canvas/HUD/Btn#simProbe.zdarzenia": {"contains": "dragEnded"},
                "Canvas/HUD/Cel#simProbe.zdarzenia": ["dropped"]}})js");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SimTest, PointersMayBeTheMouseOrMoreFingersAndMoveOnTheirOwn) {
  // Pointer -1 is the mouse and 2 another finger. The drag is built by hand here, with a frame
  // after each step so that the game sees press, movement and release separately. The steps on the
  // last line have no expectation after them; they check just that scroll, text and screen are
  // accepted and a frame runs with them.
  SimRun r = steps(R"js(
    {"pointer": "down", "on": "Canvas/HUD/Btn", "id": -1, "button": 0}, {"frames": 1},
    {"pointer": "up", "on": "Canvas/HUD/Btn", "id": -1}, {"frames": 1},
    {"expect": {"Canvas/HUD/Btn#simProbe.zdarzenia": ["down", "up", "click"]}},
    {"pointer": "down", "on": "Canvas/HUD/Btn", "id": 2}, {"frames": 1},
    {"pointer": "move", "on": "Canvas/HUD/Cel", "id": 2}, {"frames": 1},
    {"pointer": "move", "on": "Canvas/HUD/Cel", "id": 2}, {"frames": 1},
    {"pointer": "up", "on": "Canvas/HUD/Cel", "id": 2}, {"frames": 1},
    {"expect": {"Canvas/HUD/Btn#simProbe.zdarzenia": {"contains": "dragEnded"},
                "Canvas/HUD/Cel#simProbe.zdarzenia": ["dropped"]}},
    {"scroll": 1.5}, {"text": "ala"}, {"screen": [640, 360]}, {"frames": 1})js");
  EXPECT_EQ(r.status, 0) << r.err;
}

// The direction has length 1, as 0.36 + 0.64 = 1, so it can be compared with the ray the game saw
// without scaling either of them.
TEST_F(SimTest, ARayTouchGivesTheMainCameraThatRay) {
  // From the camera's own position any ray is seen exactly.
  SimRun r = steps(R"js(
    {"pointer": "tap", "ray": {"origin": [0, 1, -10], "dir": [0.6, 0, 0.8]}}, {"frames": 2},
    {"expect": {"Gracz#simProbe.promienKierunek": {"approx": [0.6, 0, 0.8], "tol": 1e-3}}})js");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SimTest, UiAnimationAudioSoundAndLogQueries) {
  // Reading the audio, sounds and log queries empties them. The last expectation follows with no
  // frame between and finds all three empty, so a script that needs two checks on one of them must
  // put both on the same reading. The animator needs frames after its parameter is set before the
  // state changes from Stoi to Biegnie.
  SimRun r = steps(R"js(
    {"frames": 1},
    {"expect": {"Canvas/HUD/Coins.text": "x150", "Canvas/HUD/Pole.text": "ala",
                "Canvas/HUD/Btn.interactable": false, "Canvas/HUD/Btn.sprite": "przycisk",
                "Canvas/HUD/Wlacznik.isOn": false, "Gracz.text": {"absent": true},
                "Postac.anim.state": "Stoi", "Postac.anim.param:biegnie": false,
                "Canvas/HUD/Coins.color": [1, 0.8, 0, 1], "Canvas/HUD/Cel.color": [0, 0, 0, 0.5],
                "Ukryty.color": [0.2, 0.4, 0.6, 1], "Gracz.color": {"absent": true}}},
    {"set": "Canvas/HUD/Wlacznik#Toggle.isOn", "value": true},
    {"call": "Postac#simProbe.animuj", "args": ["biegnie", true]},
    {"call": "Postac#simProbe.graj"},
    {"call": "Postac#simProbe.zagraj", "args": [14]},
    {"call": "Postac#simProbe.zagraj", "args": [9]},
    {"call": "Postac#simProbe.loguj", "args": ["linia testowa"]},
    {"frames": 2},
    {"expect": {"Canvas/HUD/Wlacznik.isOn": true, "Postac.anim.state": "Biegnie",
                "Postac.anim.param:biegnie": true, "audio:Postac": ["moneta"],
                "sounds": [14, 9], "log": {"contains": "linia testowa"}}},
    {"expect": {"audio:Postac": [], "sounds": [], "log": []}})js");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(SimTest, TheProfileFilePersistsAcrossRuns) {
  // Both runs must name the same file, and the quotes around it in args are for the shell.
  std::string file = (dir / "profil.db").string();
  SimRun first = run(R"js({"scene": "Start", "profile": {"monety": 10}, "steps": [
    {"call": "Gracz#simProbe.zapisz", "args": ["zapisane", 77]}]})js",
                     "--profile '" + file + "'");
  ASSERT_EQ(first.status, 0) << first.err;
  // This script sets no profile values of its own, so both numbers can come from the file alone:
  // 10 from the first script's profile and 77 from the game's own save.
  SimRun second = run(R"js({"scene": "Start", "steps": [
    {"expect": {"profile:zapisane": 77, "profile:monety": 10}}]})js",
                      "--profile '" + file + "'");
  EXPECT_EQ(second.status, 0) << second.err;
  // Without --profile every run starts empty.
  SimRun fresh = run(R"js({"scene": "Start", "steps": [
    {"expect": {"profile:zapisane": {"absent": true}}}]})js");
  EXPECT_EQ(fresh.status, 0) << fresh.err;
}

TEST_F(SimTest, AProfileThatCannotBeSavedAtExitIsReportedWithStatusThree) {
  std::string file = (dir / "profil.db").string();
  // Shows that this profile path works while nobody holds a lock, so the status 3 further down can
  // be put down to the lock.
  ASSERT_EQ(run(R"js({"steps": []})js", "--profile '" + file + "'").status, 0);
  // Another program holds the file's write lock for the whole run.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write and
  // lock nothing here. Reading stays possible, so the run can open the profile and gets as far as
  // saving.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  SimRun r = run(R"js({"scene": "Start", "steps": [
    {"call": "Gracz#simProbe.zapisz", "args": ["zapisane", 77]}]})js",
                 "--profile '" + file + "'");
  // The lock is given up before the checks, and the connection closed before the fixture deletes
  // the folder.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("1 change(s) to the profile '" + file +
                       "' could not be saved and are lost: the file is locked by another program"),
            std::string::npos)
      << r.err;
}

TEST_F(SimTest, TheSameScriptAndSeedGiveTheSameOutput) {
  // The start scene holds five probes, 0 to 4, so simProbe[5] exists only after the spawn, and the
  // order of these steps matters.
  std::string script = R"js({"scene": "Start", "steps": [
    {"call": "Gracz#simProbe.losuj"}, {"wait": 0.3}, {"key": "R", "state": "tap"},
    {"frames": 5}, {"dump": ["Gracz#simProbe.licznik", "time", "objects(tag~=przeciwnik)"]},
    {"spawn": "testy/kulka", "at": [0.1, 0.2, 0.3]}, {"call": "simProbe[5].losuj"},
    {"dump": ["simProbe[5].licznik", "Gracz#simProbe.wcisniecia"]}]})js";
  // The pairs must agree within a seed and differ between seeds. Without the last comparison, a
  // runner that ignored the seed would pass.
  SimRun a = run(script), b = run(script), c = run(script, "--seed 7"), d = run(script, "--seed 7");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.dumps().size(), 2u);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(c.out, d.out);
  EXPECT_NE(a.out, c.out);
  // A script may carry its seed (recordings do); --seed given on the command line wins.
  std::string seeded = R"js({"seed": 7, )js" + script.substr(1);
  // The seeded script is the same one with its opening brace replaced by a brace and a seed entry,
  // so it must match the run given 7 on the command line.
  EXPECT_EQ(run(seeded).out, c.out);
  // Also fixes the default: a run with no seed at all equals one with seed 1.
  EXPECT_EQ(run(seeded, "--seed 1").out, a.out);
}

TEST_F(SimTest, ScreenshotsNeedRender) {
  // Without the render option a screenshot is passed over with a note on stderr, and the steps
  // after it still run, so one script serves machines with and without rendering.
  SimRun skipped = steps(R"js({"screenshot": "a.png"}, {"expect": {"scene": "Start"}})js");
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_NE(skipped.err.find("skipped"), std::string::npos) << skipped.err;

  fs::path pictures = dir / "bilder";
  // The GL driver frees a few bytes only after it is unloaded, which the leak checker of the
  // sanitizer build takes for a leak; leaks are checked by every other run.
  SimRun drawn = steps(R"js({"frames": 1}, {"screenshot": "a.png"})js",
                       "--render '" + pictures.string() + "'", "LSAN_OPTIONS=detect_leaks=0");
  // Either outcome is accepted, since a test machine may have no way to draw, but a failure must
  // be the one that says so.
  if (drawn.status == 0) {
    std::string png = readAll(pictures / "a.png");
    // A missing picture reads as an empty string, and substr(1, 3) would throw on that, so the
    // size is asserted first. Eight bytes is the length of the PNG signature, whose second to
    // fourth bytes are the letters PNG.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
  } else {
    // A machine without any GL driver: said plainly.
    EXPECT_EQ(drawn.status, 2);
    EXPECT_NE(drawn.err.find("step 2: rendering is unavailable"), std::string::npos) << drawn.err;
  }
}

TEST_F(SimTest, ServerOptionBecomesTheRoomServerSetting) {
  // The game looks the setting up by name and leaves it in napis, so the option is checked as game
  // code sees it. The second run has a value without a port and must be refused with status 2.
  SimRun r = steps(R"js({"call": "Gracz#simProbe.ustawienie", "args": ["room.server"]},
                   {"expect": {"Gracz#simProbe.napis": "127.0.0.1:7777"}})js",
                   "--server 127.0.0.1:7777");
  EXPECT_EQ(r.status, 0) << r.err;
  SimRun bad = steps(R"js({"frames": 1})js", "--server nowhere");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("expected HOST:PORT"), std::string::npos) << bad.err;
}

// Hostile files: each is refused with a reason and status 2, never a crash.
TEST_F(SimTest, HostileScriptsAndScenesAreRefusedWithAReason) {
  // The brackets balance, so this is valid JSON and has to be refused as a step, not as a syntax
  // error.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Longer than the 255 bytes Linux file systems commonly allow for a name, so the lookup can fail
  // with an error of its own and not just find nothing.
  const std::string longName(5000, 'x');
  // The largest double is about 1.8e308, so 1e400 cannot be held; column 23 is where its first
  // digit stands in the script.
  const struct {
    const char* what;
    std::string script, says;
  } cases[] = {
      {"a number beyond a double's range", R"js({"steps": [{"frames": 1e400}]})js",
       "line 1, column 23: invalid JSON (number overflow parsing '1e400')"},
      {"a step nested 100,000 arrays deep", R"js({"steps": [)js" + deep + "]}",
       "step 1: malformed step"},
      {"a scene with a number beyond a double's range",
       R"js({"scene": "Start", "steps": [{"load": "PozaZakresem"}]})js",
       "cannot load scene 'PozaZakresem'"},
      {"a scene name of 5,000 characters",
       R"js({"scene": "Start", "steps": [{"load": ")js" + longName + R"js("}]})js",
       "cannot load scene 'xxx"},
      {"a template name of 5,000 characters",
       R"js({"scene": "Start", "steps": [{"spawn": ")js" + longName +
           R"js(", "at": [0, 0, 0]}]})js",
       "no template 'xxx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimRun r = run(c.script);
    // Messages may quote the input, which runs to 200,000 characters in one case, so the report is
    // cut to its first 2,000.
    EXPECT_EQ(r.status, 2) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 2000);
  }
  // Runs the scene case once more to check the reason behind the refusal: the file, line and
  // column of the number.
  SimRun scene = run(R"js({"scene": "Start", "steps": [{"load": "PozaZakresem"}]})js");
  EXPECT_NE(scene.err.find("PozaZakresem.json: line 1, column 86"), std::string::npos) << scene.err;
}

// Log lines carry what others wrote (here the bytes of a settings file that are not UTF-8):
// the log query gives them with U+FFFD in place of each bad byte.
TEST_F(SimTest, TheLogQueryReplacesBytesThatAreNotUtf8) {
  fs::create_directories(dir / "kostka");
  // The bytes FF and FE never occur in UTF-8. The file lies in the kostka folder under the
  // directory that XDG_CONFIG_HOME names for this run, which is how the binary comes to read it.
  std::ofstream(dir / "kostka" / "settings.json") << "{\"room.server\": \"reklama \xff\xfe\"}";
  SimRun r = steps(R"js({"call": "Gracz#simProbe.ustawienie", "args": ["room.server"]},
                   {"dump": ["log"]})js",
                   "", "XDG_CONFIG_HOME='" + dir.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // The JSON parser throws on strings that are not valid UTF-8, so getting past this line already
  // shows that the bad bytes did not reach stdout.
  auto d = r.dumps();
  ASSERT_EQ(d.size(), 1u) << r.out;
  const json& log = d[0]["values"]["log"];
  ASSERT_EQ(log.size(), 1u) << log;
  const std::string line = log[0].get<std::string>();
  EXPECT_NE(line.find("settings.json"), std::string::npos) << line;
  // EF BF BD is U+FFFD written in UTF-8.
  EXPECT_NE(line.find("\xef\xbf\xbd"), std::string::npos) << line;
}

// The chat probe's connection tells which services are up. Stopping with no service named cuts it,
// stopping the rooms alone leaves it, and stopping chat alone cuts it again. The waits are real
// time: 1 s for a loss to be noticed and 2 s for the client to connect again, so shortening them
// can make the expectations fail.
TEST_F(SimTest,
       AServerStepWithoutAServiceStopsAndStartsTheChatServiceWithTheRoomsAndOneNamedAlone) {
  // Frames keep to the wall clock: the chat client's attempts to connect again are timed by it.
  SimRun r = run(R"js({"clients": 1, "scene": "Start", "realtime": true, "steps": [
    {"spawn": "testy/czat"}, {"wait": 1}, {"settle": 3},
    {"expect": {"chatProbe.polaczony": true}},
    {"server": "stop"}, {"wait": 1},
    {"expect": {"chatProbe.polaczony": false}},
    {"server": "start"}, {"wait": 2},
    {"expect": {"chatProbe.polaczony": true}},
    {"server": "stop", "service": "room"}, {"wait": 1},
    {"expect": {"chatProbe.polaczony": true}},
    {"server": "stop", "service": "chat"}, {"wait": 1},
    {"expect": {"chatProbe.polaczony": false}},
    {"server": "start", "service": "chat"}, {"wait": 2},
    {"expect": {"chatProbe.polaczony": true}}]})js",
                 "", "KOSTKA_CHAT_APPID=probe");
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
