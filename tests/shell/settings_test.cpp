#include "shell/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace wj {
namespace {

Settings read(const std::map<std::string, std::string>& values) {
  return read_settings([&](const char* name) -> const char* {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : it->second.c_str();
  });
}

TEST(Settings, DefaultsWhenUnsetOrEmpty) {
  for (const auto& env : {std::map<std::string, std::string>{},
                          {{"WOBBLEJAR_OUTPUT", ""}, {"WOBBLEJAR_RATE", ""}, {"WOBBLEJAR_FULLSCREEN", ""}}}) {
    const Settings settings = read(env);
    EXPECT_EQ(settings.output, OutputChoice::automatic);
    EXPECT_EQ(settings.rate, 70);
    EXPECT_FALSE(settings.fullscreen);
  }
}

TEST(Settings, AcceptedValues) {
  EXPECT_EQ(read({{"WOBBLEJAR_OUTPUT", "window"}}).output, OutputChoice::window);
  EXPECT_EQ(read({{"WOBBLEJAR_OUTPUT", "terminal"}}).output, OutputChoice::terminal);
  EXPECT_EQ(read({{"WOBBLEJAR_RATE", "0"}}).rate, 0);
  EXPECT_EQ(read({{"WOBBLEJAR_RATE", "10000"}}).rate, 10000);
  EXPECT_TRUE(read({{"WOBBLEJAR_FULLSCREEN", "1"}}).fullscreen);
  EXPECT_FALSE(read({{"WOBBLEJAR_FULLSCREEN", "0"}}).fullscreen);
}

TEST(Settings, RendererIsAutomaticUnlessForced) {
  EXPECT_EQ(read({}).renderer, RendererChoice::automatic);
  EXPECT_EQ(read({{"WOBBLEJAR_RENDERER", ""}}).renderer, RendererChoice::automatic);
  EXPECT_EQ(read({{"WOBBLEJAR_RENDERER", "auto"}}).renderer, RendererChoice::automatic);
  EXPECT_EQ(read({{"WOBBLEJAR_RENDERER", "software"}}).renderer, RendererChoice::software);
  EXPECT_EQ(read({{"WOBBLEJAR_RENDERER", "gpu"}}).renderer, RendererChoice::gpu);
  for (const char* bad : {"GPU", "opengl", "hardware"}) {
    try {
      read({{"WOBBLEJAR_RENDERER", bad}});
      ADD_FAILURE() << bad << " was accepted";
    } catch (const SettingError& e) {
      EXPECT_NE(std::string(e.what()).find("auto, software, gpu"), std::string::npos) << e.what();
    }
  }
}

TEST(Settings, BadValuesNameTheSettingAndWhatItAccepts) {
  const struct {
    const char* name;
    const char* value;
    const char* accepted;
  } cases[] = {
      {"WOBBLEJAR_OUTPUT", "screen", "window, terminal"}, {"WOBBLEJAR_OUTPUT", "Window", "window, terminal"},
      {"WOBBLEJAR_RATE", "10001", "0..10000"},            {"WOBBLEJAR_RATE", "-1", "0..10000"},
      {"WOBBLEJAR_RATE", "70fps", "0..10000"},            {"WOBBLEJAR_RATE", "99999999999", "0..10000"},
      {"WOBBLEJAR_FULLSCREEN", "yes", "0, 1"},
  };
  for (const auto& c : cases) {
    try {
      read({{c.name, c.value}});
      ADD_FAILURE() << c.name << "=" << c.value << " was accepted";
    } catch (const SettingError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.name), std::string::npos) << message;
      EXPECT_NE(message.find(c.value), std::string::npos) << message;
      EXPECT_NE(message.find(c.accepted), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace wj
