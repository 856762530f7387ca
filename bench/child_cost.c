/* child_cost PROGRAM [ARGUMENTS...]: runs PROGRAM to its end and appends to standard output the
 * line "child_cost: STATUS CPU_MICROSECONDS MAXRSS_KIB" with its own costs, from wait4. A
 * child's peak memory counts that of the process it was forked from until its exec, so a
 * benchmark, some MiB large, starts each measured program through this small one. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage: child_cost PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int wstatus = 0;
    struct rusage usage;
    if (wait4(pid, &wstatus, 0, &usage) != pid) return 127;
    const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    const long micros = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    printf("\nchild_cost: %d %ld %ld\n", status, micros, usage.ru_maxrss);
    return 0;
}
