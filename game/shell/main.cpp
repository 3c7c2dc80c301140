// The program's entry: the one application object, started by the framework.
#include "Vexlan2App.h"

int main(int argc, char** argv) {
  // Made once the static start-up is over, when the screens have filled the
  // table that the application takes its first state from.
  static Vexlan2App theApp;
  return platAppMain(&theApp, argc, argv);
}
