// The five generator commands through the scripted UI: what the dialog shows, what it
// refuses, and the document afterwards.

#include <ctime>
#include <regex>

#include "document/command_table.h"
#include "tests/document/doc_fixture.h"

namespace {

using Typed = std::vector<std::pair<std::string, std::string>>;

struct GeneratorCommandTest : DocTest {
    // Looks the command up in the command table and checks that the document runs it and that it
    // is enabled for a default JobState. It then calls the handler directly, as the menu would.
    void Run(DocCommand id) {
        const DocCommandInfo& info = FindDocumentCommand(id);
        ASSERT_EQ(info.runner, CommandRunner::document);
        ASSERT_TRUE(info.enabled(doc, JobState{}));
        info.handler(doc);
    }
    // The document before a command: one city, a matrix marked current, not modified.
    void Prepare() {
        doc.m_cities = {City(1, 1)};
        doc.m_bDistancesValid = true;
        doc.SetModifiedFlag(false);
        // Resets the view's update count, so a test can see whether the command redrew.
        view.updates = 0;
    }
};

// What a command's dialog should show: its title, its six labels and its six opening values.
struct Shown {
    DocCommand id;
    const char* title;
    std::vector<std::string> labels;
    std::vector<std::string> values;  // "<time>" for the seed
};

TEST_F(GeneratorCommandTest, DialogsShowTheirTitlesLabelsAndFirstValues) {
    // A 600 by 300 map: the width fills the first field of the city dialogs, and half of each
    // side, 300 and 150, is the circle's centre.
    doc.m_nMapWidth = 600;
    doc.m_nMapHeight = 300;
    const Shown cases[] = {
        {DocCommand::MakeRandomCities,
         "Randomly Generate Cities",
         {"X dimension boundry limit", "Y dimension boundry limit", "Number of cities",
          "Minimum distance between cities", "Randomizer seed", ""},
         {"600", "300", "10", "1.500000e+01", "<time>", ""}},
        {DocCommand::MakeCitiesOnCircle,
         "Randomly Generate Cities On Circle",
         {"X center of circle", "Y center of circle", "Number of cities", "Width of circle", "Randomizer seed",
          "Radius of circle"},
         {"300", "150", "10", "2.000000e+01", "<time>", "2.000000e+02"}},
        {DocCommand::MakeCitiesOnLine,
         "Randomly Generate Cities On A Line",
         {"Randomizer seed", "Number of cities", "Length of line", "Width of line", "Min distance between cities",
          "Size of map [square]"},
         {"<time>", "10", "400", "0", "15.000000", "512"}},
        {DocCommand::MakeRandomObstacles,
         "Randomly Generate obstacles",
         {"Number of obstacles", "Minimum length", "Maximum length",
          "Minimum distance between obstacles (point to line)", "Randomizer seed", ""},
         {"5", "100", "200", "5.000000e+01", "<time>", ""}},
        {DocCommand::MakeSquaresTsp,
         "Randomly Generate Cities",
         {"X dimension boundry limit", "Number of squares", "Number of cities", "Minimum distance between cities",
          "Randomizer seed", "Force alternate openings? (blank for no)"},
         {"600", "5", "10", "1.500000e+01", "<time>", "yes"}},
    };
    for (const Shown& c : cases) {
        ui.Clear();
        // Cancels the first dialog, so only the opening values are seen.
        ui.QueueGenericCancel();
        // The seed shown must be the current time in seconds, so it has to lie between clock
        // readings taken before and after the run.
        const auto before = static_cast<long long>(std::time(nullptr));
        Run(c.id);
        const auto after = static_cast<long long>(std::time(nullptr));
        const std::vector<GenericDlgData> shown = ui.GenericDialogs();
        ASSERT_EQ(shown.size(), 1u) << c.title;
        EXPECT_EQ(shown[0].title, c.title);
        // Every dialog has six fields; an unused field has an empty label and an empty value.
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(shown[0].labels[i], c.labels[i]) << c.title << " " << i;
            if (c.values[i] == "<time>") {
                ASSERT_TRUE(std::regex_match(shown[0].values[i], std::regex("[0-9]+"))) << shown[0].values[i];
                const long long seed = std::stoll(shown[0].values[i]);
                EXPECT_TRUE(seed >= before && seed <= after) << seed;
            } else {
                EXPECT_EQ(shown[0].values[i], c.values[i]) << c.title << " " << i;
            }
        }
        // Cancel changes nothing.
        EXPECT_TRUE(ui.WaitCursorLevels().empty());
        EXPECT_TRUE(doc.m_cities.empty());
        EXPECT_TRUE(doc.m_obstacles.empty());
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.m_nMapWidth, 600);
    }
}

struct Refusal {
    DocCommand id;
    Typed typed;
};

TEST_F(GeneratorCommandTest, RefusedEntriesShowTheMessageAndReopenWithTheTypedValues) {
    // Each case types a value the generator rejects: a bound of zero or one too large, a
    // non-number, a negative, infinite or NaN distance, a zero seed, a width wider than the
    // radius, or a minimum above the maximum.
    const Refusal cases[] = {
        {DocCommand::MakeRandomCities, {{"X dimension boundry limit", "0"}}},
        {DocCommand::MakeRandomCities, {{"Y dimension boundry limit", "1000001"}}},
        {DocCommand::MakeRandomCities, {{"Number of cities", "many"}}},
        {DocCommand::MakeRandomCities, {{"Minimum distance between cities", "-1"}}},
        {DocCommand::MakeRandomCities, {{"Minimum distance between cities", "inf"}}},
        {DocCommand::MakeRandomCities, {{"Minimum distance between cities", "nan"}}},
        {DocCommand::MakeRandomCities, {{"Randomizer seed", "0"}}},
        {DocCommand::MakeRandomCities, {{"Randomizer seed", "4294967296"}}},  // wraps to 0
        {DocCommand::MakeCitiesOnCircle, {{"Number of cities", "10001"}}},
        {DocCommand::MakeCitiesOnCircle, {{"Radius of circle", "10"}, {"Width of circle", "11"}}},
        {DocCommand::MakeCitiesOnCircle, {{"Radius of circle", "-inf"}}},
        {DocCommand::MakeCitiesOnLine, {{"Min distance between cities", "0.5"}}},
        {DocCommand::MakeCitiesOnLine, {{"Number of cities", "30"}}},  // 30 x 15 > 400
        {DocCommand::MakeCitiesOnLine, {{"Length of line", "800"}}},   // > 1.4 x 512
        {DocCommand::MakeCitiesOnLine, {{"Width of line", "-1"}}},
        {DocCommand::MakeCitiesOnLine, {{"Min distance between cities", "nan"}}},
        {DocCommand::MakeRandomObstacles, {{"Number of obstacles", "101"}}},
        {DocCommand::MakeRandomObstacles, {{"Minimum length", "300"}}},  // above the maximum
        {DocCommand::MakeRandomObstacles, {{"Minimum length", "-1"}, {"Maximum length", "-1"}}},
        {DocCommand::MakeSquaresTsp, {{"X dimension boundry limit", "10001"}}},
        {DocCommand::MakeSquaresTsp, {{"Number of cities", "101"}}},
        {DocCommand::MakeSquaresTsp, {{"Number of squares", "0"}}},
    };
    for (const Refusal& c : cases) {
        ui.Clear();
        Prepare();
        // Enters the case's values and presses OK. The refused entry reopens the dialog, and the
        // queued cancel then closes it.
        ui.QueueDialogAnswer(IDOK, c.typed);
        ui.QueueGenericCancel();
        Run(c.id);
        EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"An entry was not valid."})) << c.typed[0].second;
        const std::vector<GenericDlgData> shown = ui.GenericDialogs();
        // Two dialogs: the first one, and the one reopened after the message.
        ASSERT_EQ(shown.size(), 2u);
        // The reopened dialog shows each typed text under its label instead of the default.
        for (const auto& [label, text] : c.typed) {
            for (std::size_t i = 0; i < 6; ++i)
                if (shown[1].labels[i] == label) {
                    EXPECT_EQ(shown[1].values[i], text) << label;
                }
        }
        // The refusal leaves the prepared document as it was: one city, no walls, not modified,
        // and its matrix still marked current.
        EXPECT_EQ(doc.m_cities.size(), 1u);
        EXPECT_TRUE(doc.m_obstacles.empty());
        EXPECT_FALSE(doc.IsModified());
        EXPECT_TRUE(doc.m_bDistancesValid);
    }
}

TEST_F(GeneratorCommandTest, EachGeneratorRunsAndLeavesTheDocumentModifiedWithItsMatrixInvalid) {
    struct Case {
        DocCommand id;
        Typed typed;
        std::size_t cities;
        std::size_t obstacles;
        std::int32_t mapWidth;
    };
    // Ten cities are added to the one left by Prepare, giving 11. The obstacle case adds five
    // walls and keeps the city. The squares case adds 30 walls, six for each of its five squares,
    // and takes its map width from the typed 400. The seed 3000000000 is accepted although it lies
    // above the 32-bit signed range.
    const Case cases[] = {
        {DocCommand::MakeRandomCities,
         {{"X dimension boundry limit", "700"}, {"Y dimension boundry limit", "250"}, {"Randomizer seed", "3000000000"}},
         11, 0, 700},
        {DocCommand::MakeCitiesOnCircle, {{"Randomizer seed", "5"}}, 11, 0, 512},
        {DocCommand::MakeCitiesOnLine, {{"Randomizer seed", "5"}}, 11, 0, 512},
        {DocCommand::MakeRandomObstacles, {{"Randomizer seed", "5"}}, 1, 5, 512},
        {DocCommand::MakeSquaresTsp, {{"X dimension boundry limit", "400"}, {"Randomizer seed", "5"}}, 11, 30, 400},
    };
    for (const Case& c : cases) {
        ui.Clear();
        Prepare();
        // Every case starts from a 512 by 512 map with no walls, so the map width shows whether
        // the command changed it.
        doc.m_nMapWidth = doc.m_nMapHeight = 512;
        doc.m_obstacles.clear();
        ui.QueueDialogAnswer(IDOK, c.typed);
        Run(c.id);
        EXPECT_TRUE(ui.MessageTexts().empty()) << static_cast<int>(c.id);
        // The generator ran under one level of the wait cursor.
        EXPECT_EQ(ui.WaitCursorLevels(), (std::vector<int>{1, 0})) << static_cast<int>(c.id);
        EXPECT_EQ(doc.m_cities.size(), c.cities) << static_cast<int>(c.id);
        EXPECT_EQ(doc.m_obstacles.size(), c.obstacles) << static_cast<int>(c.id);
        EXPECT_EQ(doc.m_nMapWidth, c.mapWidth);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_FALSE(doc.m_bDistancesValid);
        EXPECT_GT(view.updates, 0);
    }
    // The seed typed in a fresh document repeats the problem.
    CTSPDoc again;
    // A fresh document with the same map, the default count of 10 and distance of 15, and the
    // typed seed, built by calling MakeRandomCities directly.
    again.m_cities = {City(1, 1)};
    again.m_nMapWidth = 700;
    again.m_nMapHeight = 250;
    again.MakeRandomCities(10, 15.0, 3000000000u, 0);
    ui.Clear();
    Prepare();
    ui.QueueDialogAnswer(IDOK, cases[0].typed);
    Run(DocCommand::MakeRandomCities);
    ASSERT_EQ(doc.m_cities.size(), again.m_cities.size());
    // Both documents must hold the same cities in the same order.
    for (std::size_t i = 0; i < again.m_cities.size(); ++i)
        EXPECT_EQ(doc.m_cities[i].GetPoint(), again.m_cities[i].GetPoint()) << i;
}

TEST_F(GeneratorCommandTest, FailedGeneratorsStillMarkTheDocument) {
    // No line fits a one-point map.
    Prepare();
    doc.m_nMapWidth = doc.m_nMapHeight = 1;
    ui.QueueDialogAnswer(IDOK, {{"Length of line", "200"}});
    Run(DocCommand::MakeCitiesOnLine);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Generation failed."}));
    EXPECT_EQ(doc.m_cities.size(), 1u);
    // The failure still marks the document modified and its matrix stale, and updates the view,
    // even though the city count is unchanged.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.m_bDistancesValid);
    EXPECT_GT(view.updates, 0);

    // No at the question: the cities of this command go, the document is still marked.
    ui.Clear();
    Prepare();
    // Two cities at least 5 apart cannot fit in a 1 by 1 map, so the command asks a question. The
    // answer No removes the cities it placed.
    ui.QueueDialogAnswer(IDOK, {{"X dimension boundry limit", "1"}, {"Y dimension boundry limit", "1"},
                                {"Number of cities", "2"}, {"Minimum distance between cities", "5"}});
    ui.QueueAnswer(IDNO);
    Run(DocCommand::MakeRandomCities);
    // The question is the only message; no further message follows the answer.
    EXPECT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_EQ(doc.m_cities.size(), 1u);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(doc.m_bDistancesValid);
}

TEST_F(GeneratorCommandTest, SquaresAlternateOnlyWithTheLastFieldFilled) {
    // Alternation shows as opposite orientations in every pair of neighbouring rings.
    auto alternates = [&](const std::string& lastField, unsigned seed) {
        ui.Clear();
        doc.m_cities.clear();
        doc.m_obstacles.clear();
        ui.QueueDialogAnswer(IDOK, {{"Force alternate openings? (blank for no)", lastField},
                                    {"Randomizer seed", std::to_string(seed)},
                                    {"Number of squares", "6"},
                                    {"Minimum distance between cities", "0"}});
        Run(DocCommand::MakeSquaresTsp);
        bool all = true;
        for (std::size_t s = 1; s < 6; ++s) {
            // Obstacle 6·s is the first wall of ring s. It is horizontal when its two y values
            // match, and that gives the ring's orientation.
            const bool top = doc.m_obstacles[6 * s].y1 == doc.m_obstacles[6 * s].y2;
            const bool before = doc.m_obstacles[6 * (s - 1)].y1 == doc.m_obstacles[6 * (s - 1)].y2;
            all = all && top != before;
        }
        return all;
    };
    // With the last field filled, every neighbouring pair of rings alternates for seeds 1 to 4.
    for (unsigned seed = 1; seed <= 4; ++seed) EXPECT_TRUE(alternates("yes", seed)) << seed;
    bool anyRepeat = false;
    // With the field blank, at least one of the same seeds repeats an orientation, so the first
    // check does not pass by chance.
    for (unsigned seed = 1; seed <= 4; ++seed) anyRepeat = anyRepeat || !alternates("", seed);
    EXPECT_TRUE(anyRepeat);
}

}  // namespace
