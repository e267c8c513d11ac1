#pragma once
// The images of a terminal stream decoded back to pixels (libspng for the PNGs), and the recorder's
// pictures of a run to find them among.
#include <spng.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wj::test {

inline std::string decode_base64(const std::string& text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else break;  // padding
    value = value << 6 | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(value >> bits & 0xFF);
    }
  }
  return out;
}

// 8-bit RGB of a PNG of any size, and its size; empty when it is no PNG.
inline std::string rgb_of_any_png(const std::string& png, std::uint32_t& width, std::uint32_t& height) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_buffer(ctx.get(), png.data(), png.size());
  spng_ihdr ihdr{};
  std::size_t size = 0;
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size) != 0) return {};
  std::string rgb(size, '\0');
  if (spng_decode_image(ctx.get(), rgb.data(), size, SPNG_FMT_RGB8, 0) != 0) return {};
  width = ihdr.width;
  height = ihdr.height;
  return rgb;
}

// 8-bit RGB of a 320 x 200 PNG, empty when it is no such PNG.
inline std::string rgb_of_png(const std::string& png) {
  std::uint32_t width = 0, height = 0;
  std::string rgb = rgb_of_any_png(png, width, height);
  return width == 320 && height == 200 ? rgb : std::string();
}

// The PNGs of a kitty stream: the data of each image's chunks, from its a=T command to m=0.
inline std::vector<std::string> kitty_pngs(const std::string& stream) {
  std::vector<std::string> pngs;
  std::string base64;
  bool in_image = false;
  for (std::size_t at = stream.find("\x1B_G"); at != std::string::npos; at = stream.find("\x1B_G", at + 3)) {
    const std::size_t end = stream.find("\x1B\\", at);
    if (end == std::string::npos) break;
    const std::string body = stream.substr(at + 3, end - at - 3);
    const std::size_t semicolon = body.find(';');
    if (semicolon == std::string::npos) continue;
    const std::string keys = body.substr(0, semicolon);
    if (keys.find("a=T") != std::string::npos) {
      in_image = true;
      base64.clear();
    }
    if (!in_image) continue;
    base64 += body.substr(semicolon + 1);
    if (keys.find("m=0") != std::string::npos) {
      pngs.push_back(decode_base64(base64));
      in_image = false;
    }
  }
  return pngs;
}

// The PNGs of OSC 1337 File= sequences, each ended by BEL.
inline std::vector<std::string> inline_pngs(const std::string& stream) {
  std::vector<std::string> pngs;
  const std::string start = "\x1B]1337;File=";
  for (std::size_t at = stream.find(start); at != std::string::npos; at = stream.find(start, at + 1)) {
    const std::size_t colon = stream.find(':', at);
    const std::size_t end = stream.find('\a', at);
    if (colon == std::string::npos || end == std::string::npos || colon > end) break;
    const std::string arguments = stream.substr(at + start.size(), colon - at - start.size());
    EXPECT_NE(arguments.find("inline=1"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("preserveAspectRatio=0"), std::string::npos) << arguments;
    const std::string png = decode_base64(stream.substr(colon + 1, end - colon - 1));
    EXPECT_NE(arguments.find("size=" + std::to_string(png.size()) + ";"), std::string::npos) << arguments;
    pngs.push_back(png);
  }
  return pngs;
}

// The sixel images of a stream, each from its DCS to ST.
inline std::vector<std::string> sixel_images(const std::string& stream) {
  std::vector<std::string> images;
  const std::string start = "\x1BP0;1;0q";
  for (std::size_t at = stream.find(start); at != std::string::npos; at = stream.find(start, at + 1)) {
    const std::size_t end = stream.find("\x1B\\", at);
    if (end == std::string::npos) break;
    images.push_back(stream.substr(at, end + 2 - at));
  }
  return images;
}

// A sixel image decoded by libsixel's sixel2png; empty when it cannot be.
inline std::string png_of_sixel(const std::string& sixel, const std::string& dir) {
  const std::string in = dir + "/image.six", out = dir + "/image.png";
  if (std::FILE* file = std::fopen(in.c_str(), "wb")) {
    std::fwrite(sixel.data(), 1, sixel.size(), file);
    std::fclose(file);
  }
  if (std::system(("sixel2png -i " + in + " -o " + out + " 2>/dev/null").c_str()) != 0) return {};
  std::string png;
  if (std::FILE* file = std::fopen(out.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) png.append(buffer, n);
    std::fclose(file);
  }
  return png;
}

// The recorder's pictures of passes 1..passes of the run (with its --keys list, if any), as 8-bit
// RGB mapped to the first pass that shows each; files go to dir.
inline std::map<std::string, int> record_pictures(const std::string& dir, const std::string& seed, int passes,
                                                  const std::string& keys = "") {
  std::map<std::string, int> pictures;
  const std::string command = std::string(WJ_BUILD_DIR) + "/wobblejar-record --seed " + seed + " --passes " +
                              std::to_string(passes) + (keys.empty() ? "" : " --keys " + keys) + " " + dir +
                              "/%05d.png > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  for (int pass = 1; pass <= passes; ++pass) {
    char name[16];
    std::snprintf(name, sizeof name, "/%05d.png", pass);
    std::FILE* file = std::fopen((dir + name).c_str(), "rb");
    if (file == nullptr) {
      ADD_FAILURE() << "no " << name;
      break;
    }
    std::string png;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) png.append(buffer, n);
    std::fclose(file);
    pictures.emplace(rgb_of_png(png), pass);
  }
  return pictures;
}

}  // namespace wj::test
