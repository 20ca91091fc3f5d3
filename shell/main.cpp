#include "shell/session.h"

// The shell: the first session lives until the process ends (it stays
// reachable for the whole run and is never deleted).
int main(int, char**)
{
    static TSession* session = new TSession;
    session->Run();
    return 0;
}
