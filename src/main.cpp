#include <cstdio>

int main() {
  std::puts("kestrova " KESTROVA_VERSION);
  return 0;
}
