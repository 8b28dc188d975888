// pellam-embed DIR OUT.cpp: compiles the page build in DIR into a C++ source.
#include <exception>
#include <fstream>
#include <iostream>

#include "embed_core.h"

// Turns a bundle directory into one C++ source file, exiting with 2 on wrong usage and 1 on any
// std::exception.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pellam-embed BUNDLE_DIR OUTPUT.cpp\n";
    return 2;
  }
  try {
    auto files = pellam::embed::read_bundle_dir(argv[1]);
    std::string source = pellam::embed::render_bundle_source(files);
    // Writing beside the target and renaming afterwards leaves the previous output intact if the
    // write fails; the inner scope closes the stream before the rename.
    std::string tmp = std::string(argv[2]) + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << source;
      if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + tmp);
    }
    std::filesystem::rename(tmp, argv[2]);
    std::cout << "pellam-embed: " << files.size() << " files\n";
  } catch (const std::exception& e) {
    std::cerr << "pellam-embed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
