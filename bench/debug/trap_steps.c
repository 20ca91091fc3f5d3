/* A lean client of the trap protocol for the benchmark, so that the rates
 * measure the server rather than the client: connects to 127.0.0.1:PORT,
 * loads PROGRAM, steps STEPS times, sets a break at ADDRESS and runs into it
 * HITS times; prints the steps and the hits per second. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static int g_socket;

static void Fail(const char* what)
{
    fprintf(stderr, "trap_steps: %s\n", what);
    exit(1);
}

/* recv may deliver only part of what was asked for, so this loops until size bytes are in. Zero
   (the peer closed) and a negative result both end the program. */
static void ReadAll(uint8_t* buffer, size_t size)
{
    for (size_t got = 0; got < size;) {
        ssize_t n = recv(g_socket, buffer + got, size - got, 0);
        if (n <= 0)
            Fail("connection closed");
        got += (size_t)n;
    }
}

/* Sends one request and reads its reply; the reply's length. */
static size_t Request(const uint8_t* body, size_t length, uint8_t* reply)
{
    /* Two length bytes and at most 1024 bytes of body; length is not checked here, so callers must
       stay within that. */
    uint8_t message[1026];
    /* The length goes low byte first and counts the body alone: a body of 300 bytes gets the
       prefix 2C 01. */
    message[0] = (uint8_t)length;
    message[1] = (uint8_t)(length >> 8);
    memcpy(message + 2, body, length);
    if (send(g_socket, message, length + 2, 0) != (ssize_t)(length + 2))
        Fail("send");
    uint8_t prefix[2];
    ReadAll(prefix, 2);
    size_t size = prefix[0] | (size_t)prefix[1] << 8;
    ReadAll(reply, size);
    return size;
}

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc != 6)
        Fail("usage: trap_steps PORT PROGRAM STEPS HITS ADDRESS");
    long steps = atol(argv[3]), hits = atol(argv[4]);
    uint32_t address = (uint32_t)strtoul(argv[5], NULL, 0);
    struct sockaddr_in peer = {0};
    peer.sin_family = AF_INET;
    peer.sin_port = htons((uint16_t)atoi(argv[1]));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    g_socket = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    /* Without this, TCP may hold back a small request to merge it with later data, and the rates
       would measure that delay. */
    setsockopt(g_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(g_socket, (struct sockaddr*)&peer, sizeof peer) != 0)
        Fail("connect");
    uint8_t reply[1024];
    const uint8_t connect_request[] = {0, 18, 0, 0};
    const uint8_t machine_data[] = {33, 0, 0, 0, 0, 0, 0xB3, 0x01};
    Request(connect_request, sizeof connect_request, reply);
    Request(machine_data, sizeof machine_data, reply);
    uint8_t load[300] = {15, 0};
    size_t name = strlen(argv[2]);
    memcpy(load + 2, argv[2], name + 1);
    /* The body is two header bytes, the name, its terminator and one more zero left from the
       array's initializer: "a.exe" makes 5 + 4 = 9 bytes. Success is a 13-byte reply that starts
       with 0. */
    if (Request(load, name + 4, reply) != 13 || reply[0] != 0)
        Fail("the program did not load");
    const uint8_t step[] = {14}, go[] = {13};
    double start = Now();
    /* Request waits for its reply, so one step is under way at a time and the rate covers the full
       round trip. */
    for (long i = 0; i < steps; ++i)
        if (Request(step, 1, reply) != 14)
            Fail("step");
    double stepRate = steps / (Now() - start);
    /* Bytes 1 to 4 are filled with the address below; the last two are selector 0x01B3, low byte
       first. */
    uint8_t set_break[] = {19, 0, 0, 0, 0, 0xB3, 0x01};
    memcpy(set_break + 1, &address, 4);
    Request(set_break, sizeof set_break, reply);
    /* The clock starts anew, so setting the break does not count towards the hit rate. */
    start = Now();
    for (long i = 0; i < hits; ++i) {
        /* A stop reply has 14 bytes. Bytes 12 and 13 hold the conditions, low byte first, and bit
           0x80 of byte 12 must be set for a break hit. */
        if (Request(go, 1, reply) != 14 || !(reply[12] & 0x80)) {
            fprintf(stderr, "trap_steps: no break hit at run %ld: conditions %02X%02X\n", i, reply[13], reply[12]);
            return 1;
        }
    }
    double hitRate = hits / (Now() - start);
    const uint8_t kill_request[] = {16};
    Request(kill_request, 1, reply);
    printf("%.0f %.0f\n", stepRate, hitRate);
    return 0;
}
