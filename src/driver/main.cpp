#include "driver/driver.h"

int main(int argc, char** argv) {
  driver::bufferStandardOutput();
  return driver::runProgram(argc, argv);
}
