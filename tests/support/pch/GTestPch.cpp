// The program whose build makes the precompiled gtest.h every suite reuses; it has no tests.
