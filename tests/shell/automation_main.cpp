// The application with WebKit's WebDriver control turned on, for the driven window tests only.
// It is never installed.

#include <cstdlib>

#include "app_context.h"
#include "startup.h"

int main() {
    return qlr::run_application(qlr::build_app_context, qlr::ShellOptions{.automation = true});
}
