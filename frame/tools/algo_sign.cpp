// Writes the module's signature into the identification block of a linked module file, or
// with --check tells whether the stored signature matches the file.
#include <cstdio>
#include <cstring>
#include <exception>

#include "module_image.h"

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!(argc == 2 || check)) {
    std::fprintf(stderr, "usage: algo_sign [--check] MODULE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  try {
    auto elf = module_image::ElfFile::Load(path);
    if (check) {
      const std::string want = module_image::SignatureDigits(elf);
      const std::string have = module_image::StoredSignature(elf);
      if (want != have) {
        std::fprintf(stderr, "%s: signature %s does not match %s\n", path, have.c_str(), want.c_str());
        return 1;
      }
      return 0;
    }
    module_image::Sign(elf);
    elf.Save(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "algo_sign: %s: %s\n", path, e.what());
    return 1;
  }
  return 0;
}
