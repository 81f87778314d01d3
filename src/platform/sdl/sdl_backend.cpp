// SDL back end (window, renderer, fonts, audio, input).
