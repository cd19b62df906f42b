// kalbex-measure: Kalbex's measurements on image files. Decoding needs Qt GUI's image readers but
// no QGuiApplication, so the program runs without a display.

#include <iostream>
#include <string_view>
#include <vector>

#include "measure/Program.h"
#include "measure/qt/ImageDecoding.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return kalbex::measure::runMeasure(args, KALBEX_VERSION, kalbex::measure::decodeImageFile, std::cin,
                                       std::cout, std::cerr);
}
