// A program with nothing but a version resource (versioned_program.rc): it stands for
// chrome.exe in the test of reading Chrome's version from its file.
int main() {
    return 0;
}
