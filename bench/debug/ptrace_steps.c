/* The limit of single-stepping: a bare ptrace loop that starts the target
 * and steps it COUNT times; prints the steps per second. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    long count = atol(argv[2]);
    pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, 0, 0);
        execl(argv[1], argv[1], (char*)0);
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long steps = 0;
    for (; steps < count; ++steps) {
        if (ptrace(PTRACE_SINGLESTEP, pid, 0, 0) != 0 || waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
            break;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    double seconds = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    printf("%.0f\n", steps / seconds);
    return steps == count ? 0 : 1;
}
