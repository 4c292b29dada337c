// nandimage: writes a generated image for nandjob jobs: pages of 2,112 bytes, every page
// distinct, no bad-block mark in pages 0 and 1 of any block.
//
//   nandimage OUT --blocks N [--extra-pages P] [--seed S]
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "image.h"
#include "report.h"

int main(int argc, char** argv) {
  CLI::App app{"nandimage: writes a generated image of whole blocks (and extra pages) for nandjob"};
  std::string out;
  std::uint32_t blocks = 0;
  std::uint32_t extra_pages = 0;
  std::uint32_t seed = 0;
  app.add_option("OUT", out, "the image file to write")->required();
  app.add_option("--blocks", blocks, "whole blocks of 64 pages")->required()->check(CLI::Range(0u, 4096u));
  app.add_option("--extra-pages", extra_pages, "pages after the whole blocks (a partial last block)")
      ->check(CLI::Range(0u, 63u));
  app.add_option("--seed", seed, "varies the contents");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return nandjob::kExitUsage;
  }
  const std::uint32_t pages = blocks * nandjob::kImagePagesPerBlock + extra_pages;
  if (pages == 0) {
    std::fprintf(stderr, "nandimage: an image needs at least one page\n");
    return nandjob::kExitUsage;
  }
  const std::vector<std::uint8_t> bytes = nandjob::GenerateImage(pages, seed);
  std::FILE* f = std::fopen(out.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::perror(("nandimage: " + out).c_str());
    return nandjob::kExitError;
  }
  return 0;
}
