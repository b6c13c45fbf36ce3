/* The boot test's stand-in port program: SDL 1.2, a 320x240 16-bit pattern
 * whose colour A (joystick button 0) steps; SELECT (4) saves standinN.bmp;
 * START (6) or SDL_QUIT ends it. With STANDIN_TRACE set it prints each
 * frame's time and the pad's buttons as polled. */
#include <SDL/SDL.h>
#include <stdio.h>
#include <stdlib.h>
static void draw(SDL_Surface *s, int colour)
{
	SDL_LockSurface(s);
	for (int y = 0; y < 240; ++y)
		for (int x = 0; x < 320; ++x) {
			Uint16 *p = (Uint16 *)((Uint8 *)s->pixels + y * s->pitch) + x;
			*p = (Uint16)(((x * 31 / 319) << 11) | ((y * 63 / 239) << 5) | ((colour * 7 + (x ^ y)) & 31));
		}
	SDL_UnlockSurface(s);
	SDL_Flip(s);
}
int main(void)
{
	if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) { fprintf(stderr, "init: %s\n", SDL_GetError()); return 1; }
	SDL_Surface *s = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE | SDL_FULLSCREEN);
	if (!s) { fprintf(stderr, "mode: %s\n", SDL_GetError()); return 1; }
	printf("video %s joysticks %d: %s\n", SDL_VideoDriverName((char[32]){0}, 32), SDL_NumJoysticks(), SDL_NumJoysticks() ? SDL_JoystickName(0) : "-");
	fflush(stdout);
	SDL_Joystick *stick = SDL_JoystickOpen(0);
	SDL_JoystickEventState(SDL_ENABLE);
	SDL_ShowCursor(0);
	int colour = 0, shots = 0;
	for (;;) {
		SDL_Event e;
		while (SDL_PollEvent(&e)) {
			if (e.type == SDL_QUIT) { printf("quit event\n"); return 0; }
			if (e.type == SDL_JOYBUTTONDOWN) {
				printf("button %d\n", e.jbutton.button);
				fflush(stdout);
				if (e.jbutton.button == 0) ++colour;
				if (e.jbutton.button == 4) { char n[32]; snprintf(n, sizeof n, "standin%d.bmp", ++shots); SDL_SaveBMP(s, n); }
				if (e.jbutton.button == 6) { SDL_Quit(); return 0; }
			}
		}
		const Uint32 before = SDL_GetTicks();
		draw(s, colour);
		if (getenv("STANDIN_TRACE") != NULL) {
			printf("frame at %u, drawn in %u ms, buttons", before, SDL_GetTicks() - before);
			for (int b = 0; b < SDL_JoystickNumButtons(stick); ++b)
				printf("%d", SDL_JoystickGetButton(stick, b));
			printf("\n");
			fflush(stdout);
		}
		SDL_Delay(50);
	}
}
