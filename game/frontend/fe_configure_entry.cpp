// The main menu's configure screen, entered from the in-flight menu too.
void PushConfigureScreen() {}
