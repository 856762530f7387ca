#include "ui/application.h"

int main(int /*argc*/, char** argv) {
    return vr52::RunApplication(argv[0]);
}
