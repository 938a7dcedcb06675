// A message library without the GetMSG export, for the binding's "Unable to Locate Module".
extern "C" __attribute__((visibility("default"))) int GetMessageText(int, char*) {
    return 0;
}
