/* Loaded into a Qt program on an X display (LD_PRELOAD) by the tests and the start-up benchmark:
 * writes "first-frame WIDTHxHEIGHT" to the standard error the first time the program hands a drawn
 * picture to the X server, whichever way its backing store does that. Every call goes on to the
 * real function. Nothing else of the program is touched, so the console and the benchmark's
 * yardsticks are timed alike, without the cost of Qt's painting log. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

typedef struct {
    unsigned int sequence;
} cookie_t;

static void frameSent(unsigned width, unsigned height)
{
    static int told;
    if (!told) {
        char line[64];
        const int length = snprintf(line, sizeof line, "first-frame %ux%u\n", width, height);
        told = 1;
        (void)!write(2, line, (size_t)length);
    }
}

/* The X libraries are loaded with the platform plugin, outside the global scope. */
static void* realFunction(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    return handle ? dlsym(handle, name) : NULL;
}

cookie_t xcb_shm_put_image(void* c, uint32_t drawable, uint32_t gc, uint16_t totalWidth,
                           uint16_t totalHeight, uint16_t srcX, uint16_t srcY, uint16_t srcWidth,
                           uint16_t srcHeight, int16_t dstX, int16_t dstY, uint8_t depth,
                           uint8_t format, uint8_t sendEvent, uint32_t shmseg, uint32_t offset)
{
    static cookie_t (*real)(void*, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                            uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t,
                            uint32_t, uint32_t);
    if (!real)
        real = realFunction("libxcb-shm.so.0", "xcb_shm_put_image");
    cookie_t r = real(c, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth, srcHeight,
                      dstX, dstY, depth, format, sendEvent, shmseg, offset);
    frameSent(srcWidth, srcHeight);
    return r;
}

cookie_t xcb_put_image(void* c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width,
                       uint16_t height, int16_t dstX, int16_t dstY, uint8_t leftPad, uint8_t depth,
                       uint32_t dataLength, const uint8_t* data)
{
    static cookie_t (*real)(void*, uint8_t, uint32_t, uint32_t, uint16_t, uint16_t, int16_t,
                            int16_t, uint8_t, uint8_t, uint32_t, const uint8_t*);
    if (!real)
        real = realFunction("libxcb.so.1", "xcb_put_image");
    cookie_t r = real(c, format, drawable, gc, width, height, dstX, dstY, leftPad, depth,
                      dataLength, data);
    frameSent(width, height);
    return r;
}

cookie_t xcb_copy_area(void* c, uint32_t src, uint32_t dst, uint32_t gc, int16_t srcX,
                       int16_t srcY, int16_t dstX, int16_t dstY, uint16_t width, uint16_t height)
{
    static cookie_t (*real)(void*, uint32_t, uint32_t, uint32_t, int16_t, int16_t, int16_t,
                            int16_t, uint16_t, uint16_t);
    if (!real)
        real = realFunction("libxcb.so.1", "xcb_copy_area");
    cookie_t r = real(c, src, dst, gc, srcX, srcY, dstX, dstY, width, height);
    frameSent(width, height);
    return r;
}
