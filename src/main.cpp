/*
 * Hands the process to run(), which ends it without returning here.
 */
#include "run.h"

int main() {
    qlr::run();
}
