// A program that does nothing, linked with one floor's library whole (see hv_floor_check in
// CMakeLists.txt): every object of the floor is linked, so a name it uses that only a floor above it
// defines stays undefined, and the build fails.
int main() {
    return 0;
}
