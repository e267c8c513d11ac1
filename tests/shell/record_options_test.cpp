/*
 * Checks how the recorder's arguments become a plan: the output's kind, the passes to run and
 * keep, the scale and the keys to press. The name's ending chooses the kind and some defaults, and
 * a %d in it asks for a numbered series. Most tests go through parse, with error_of giving the
 * fault's text for refused lists; key lists and series names are also tested on their own through
 * parse_key_list, parse_series_name and format_series_name.
 */
#include "shell/record_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wj::record {
namespace {

Options parse(const std::vector<std::string>& args) { return parse_options(args); }

// Gives the fault's text, or "(accepted)" when the list parses, which matches none of the expected
// messages.
std::string error_of(const std::vector<std::string>& args) {
  try {
    parse(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(RecordOptions, DefaultsDependOnTheOutput) {
  const Options png = parse({"out.png"});
  EXPECT_FALSE(png.seed);
  EXPECT_EQ(png.plan.passes, 700);
  EXPECT_EQ(png.plan.from, 1);
  EXPECT_EQ(png.plan.every, 1);
  EXPECT_EQ(png.plan.scale, 1);
  EXPECT_EQ(png.plan.kind, OutputKind::png);
  const Options gif = parse({"out.GIF"});
  EXPECT_EQ(gif.plan.kind, OutputKind::gif);
  EXPECT_EQ(gif.plan.every, 2);
  // The option comes before the name that makes this a GIF, so the GIF default of 2 must not
  // overwrite a value already given.
  EXPECT_EQ(parse({"--every", "1", "out.gif"}).plan.every, 1);
  // A video or an exact animation has a frame for every pass unless told otherwise.
  const struct {
    const char* name;
    OutputKind kind;
  } videos[] = {{"out.mp4", OutputKind::mp4}, {"OUT.MP4", OutputKind::mp4}, {"out.webm", OutputKind::webm},
                {"a.b.WebM", OutputKind::webm}, {"out.apng", OutputKind::apng}, {"OUT.APNG", OutputKind::apng},
                {"out.webp", OutputKind::webp}, {"a.png.WebP", OutputKind::webp}};
  // Upper and lower case endings count alike, and the last ending decides: a.png.WebP is a WebP,
  // not a PNG.
  for (const auto& video : videos) {
    const Options o = parse({video.name});
    EXPECT_EQ(o.plan.kind, video.kind) << video.name;
    EXPECT_EQ(o.plan.every, 1) << video.name;
  }
  EXPECT_EQ(parse({"--every", "5", "out.webm"}).plan.every, 5);
  EXPECT_FALSE(png.plan.square);
  EXPECT_TRUE(parse({"--square", "out.mp4"}).plan.square);
}

TEST(RecordOptions, ValuesInBothSpellings) {
  // The bare -- ends the options, so the name after it may begin with a dash. The seed, passes and
  // scale are the largest values allowed.
  const Options o = parse({"--seed", "4294967295", "--passes=100000000", "--from", "5", "--every=3", "--scale", "8",
                           "--keys", "1:p,2:space", "--", "-odd name.png"});
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.plan.passes, 100000000);
  EXPECT_EQ(o.plan.from, 5);
  EXPECT_EQ(o.plan.every, 3);
  EXPECT_EQ(o.plan.scale, 8);
  EXPECT_EQ(o.plan.keys.size(), 2u);
  EXPECT_EQ(o.plan.output, "-odd name.png");
  // Help is accepted without an OUTPUT, although an empty list is refused for lacking one.
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"-h", "out.png"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

TEST(RecordOptions, KeyList) {
  // An item is split at its first colon, so 10:: means the colon key at pass 10, and the last item
  // is a literal space. One pass may have several keys, kept in the order given; p and P stay
  // distinct, and hex digits may be in either case.
  const std::vector<KeyPress> keys = parse_key_list("1:p,1:P,3:space,3:esc,4:enter,9:0x00,9:0xfF,10::,10:%,12: ");
  const std::vector<std::pair<long, int>> expected = {{1, 'p'},  {1, 'P'},  {3, 0x20}, {3, 0x1B}, {4, 0x0D},
                                                      {9, 0x00}, {9, 0xFF}, {10, ':'}, {10, '%'}, {12, ' '}};
  ASSERT_EQ(keys.size(), expected.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].pass, expected[i].first) << i;
    EXPECT_EQ(keys[i].byte, expected[i].second) << i;
  }
}

TEST(RecordOptions, BadInputIsNamed) {
  // The default of 700 passes applies where --passes is not given, which is why a key at pass 800
  // and --from 701 are out of range. A name with an integer conversion is held to the rules for a
  // series: one plain %d with an optional width, other percent signs doubled, and a .png ending.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--keys", "30:p,12:p", "a.png"}, "--keys: pass 12 comes after pass 30"},
      {{"--keys", "5", "a.png"}, "--keys: '5' is not PASS:KEY"},
      {{"--keys", "5:pp", "a.png"}, "--keys: '5:pp': a key is one printable character, space, esc, enter or 0xNN"},
      {{"--keys", "5:0x1", "a.png"}, "--keys: '5:0x1': a key is"},
      {{"--keys", "0:p", "a.png"}, "--keys: pass: '0' is not a whole number from 1 to 100000000"},
      {{"--keys", "1:p,", "a.png"}, "--keys: '' is not PASS:KEY"},
      {{"--keys", "800:p", "a.png"}, "--keys: pass 800 is beyond the last pass, 700"},
      {{"--seed", "4294967296", "a.png"}, "--seed: '4294967296' is not a whole number from 0 to 4294967295"},
      {{"--seed", "-1", "a.png"}, "--seed: '-1' is not a whole number"},
      {{"--passes", "0", "a.png"}, "--passes: '0' is not a whole number from 1 to 100000000"},
      {{"--scale", "9", "a.png"}, "--scale: '9' is not a whole number from 1 to 8"},
      {{"--every", "x", "a.png"}, "--every: 'x' is not a whole number"},
      {{"--from", "701", "a.png"}, "--from 701 is beyond the last pass, 700"},
      {{"--passes"}, "--passes needs a value"},
      {{"--speed", "2", "a.png"}, "unknown option '--speed'"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--square=no", "a.png"}, "--square takes no value"},
      {{}, "no OUTPUT given"},
      {{"a.png", "b.png"}, "one OUTPUT only, but 'b.png' follows 'a.png'"},
      {{"a.jpg"}, "'a.jpg': OUTPUT must end in .png, .gif, .apng, .webp, .mp4 or .webm"},
      {{"a.mp4.txt"}, "OUTPUT must end in"},
      {{"-hx"}, "unknown option '-hx'"},
      {{"shots/%05d.gif"}, "'shots/%05d.gif': a numbered series must end in .png"},
      {{"shots/%d-%s.png"}, "the only conversion an output name may hold is %d"},
      {{"shots/%-5d.png"}, "the only conversion an output name may hold is %d"},
      {{"shots/%5ld.png"}, "the only conversion an output name may hold is %d"},
      {{"shots/%i.png"}, "the only conversion an output name may hold is %d"},
      {{"shots/%d-%d.png"}, "an output name may hold only one %d"},
      {{"shots/100%-%03d.png"}, "the only conversion"},
      {{"shots/%03d.mp4"}, "'shots/%03d.mp4': a numbered series must end in .png"},
      {{"shots/%03d.apng"}, "'shots/%03d.apng': a numbered series must end in .png"},
  };
  for (const auto& c : cases) {
    const std::string message = error_of(c.args);
    // Looks for the expected text anywhere in the message, so an entry may hold just the part that
    // matters.
    EXPECT_NE(message.find(c.message), std::string::npos) << "got: " << message;
  }
}

TEST(SeriesName, FormatsLikeAnIntegerConversion) {
  // The width is a minimum: 123 in %02d keeps its three digits, and 100000000, the largest pass
  // allowed, overflows %08d to nine. Without a leading 0 the padding is spaces, and %% comes out
  // as one percent sign.
  const struct {
    std::string name;
    long pass;
    std::string file;
  } cases[] = {
      {"shots/%05d.png", 42, "shots/00042.png"},
      {"%d.png", 7, "7.png"},
      {"f%3d.png", 7, "f  7.png"},
      {"100%%-%02d.png", 123, "100%-123.png"},
      {"%08d.png", 100000000, "100000000.png"},
  };
  for (const auto& c : cases) {
    const auto series = parse_series_name(c.name);
    // Stops here on a name that is not a series, because the next line dereferences the result.
    ASSERT_TRUE(series) << c.name;
    EXPECT_EQ(format_series_name(*series, c.pass), c.file);
  }
  EXPECT_FALSE(parse_series_name("plain.png"));
}

TEST(SeriesName, ANameWithoutAnIntegerConversionIsTakenLiterally) {
  // None of these holds an integer conversion, so stray percent signs are no fault, unlike in
  // 100%-%03d.png, where a real %d makes the name a series. In shots/%%d.png the doubled percent
  // sign leaves a plain d behind it.
  for (const std::string name : {"100%.png", "100%%.png", "50%%%.gif", "%s.png", "%n%x.mp4", "shots/%%d.png",
                                 "%.webm", "a%-b.png"}) {
    EXPECT_FALSE(parse_series_name(name)) << name;
    const Options o = parse({name});
    EXPECT_NE(o.plan.kind, OutputKind::png_series) << name;
    // The name is not run through the formatter, so 100%%.png keeps both its percent signs.
    EXPECT_EQ(o.plan.output, name) << "written under its own name, percent signs and all";
  }
}

}  // namespace
}  // namespace wj::record
