// The program's entry: the one application object, started by the framework.
#include "Vexlan2App.h"

namespace {
Vexlan2App s_theApp;
}

int main(int argc, char** argv) { return platAppMain(&s_theApp, argc, argv); }
