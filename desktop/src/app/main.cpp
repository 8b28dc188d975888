/*
 * Starts the application, which ends the process with its own status.
 */
#include "app/run.h"

int main() { pellam::app::run(); }
