/* libpng_load FILE: the reference for bench/load. Decodes FILE the way a
 * small program usually does with libpng (png_init_io on a FILE*), to RGBA
 * at the file's sample depth, expanded as logoview's decoder expands, and
 * prints its size. Exits with 1 when libpng fails. */
#include "bench/libpng_rgba.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: libpng_load FILE\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (!file) {
        perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    /* Volatile: set before a longjmp can return here. */
    png_bytep volatile pixels = NULL;
    png_bytepp volatile rows = NULL;
    if (setjmp(png_jmpbuf(png))) {
        fprintf(stderr, "libpng failed\n");
        return 1;
    }
    png_init_io(png, file);
    libpng_read_info_as_rgba(png, info);
    png_uint_32 const width = png_get_image_width(png, info);
    png_uint_32 const height = png_get_image_height(png, info);
    size_t const row_bytes = png_get_rowbytes(png, info);
    pixels = malloc(row_bytes * height);
    rows = malloc(height * sizeof(png_bytep));
    if (!pixels || !rows) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + y * row_bytes;
    png_read_image(png, rows);
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    fclose(file);
    printf("%ux%u\n", (unsigned)width, (unsigned)height);
    free(rows);
    free(pixels);
    return 0;
}
