/*
 * Arranges for memory exhaustion and output buffering, then runs the program.
 */
#include "driver/driver.h"
#include "platform/alloc.h"

int main(int argc, char** argv) {
  platform::endRunWhenMemoryRunsOut();
  driver::bufferStandardOutput();
  return driver::runProgram(argc, argv);
}
