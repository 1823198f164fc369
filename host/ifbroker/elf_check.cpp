/*
 * Compares the offsets and sizes in an ELF file's headers with the file's real length.
 * WholeSharedObject() reads the ELF header first, then the program headers, and relies at each
 * step on the bounds checked before it; it stops at the first mismatch with a reason in why.
 */
#include "elf_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace ifbroker {

namespace {

// pread may return fewer bytes than asked, so it is repeated; end of file before n bytes counts as
// failure.
bool readAt(int fd, void* dst, size_t n, uint64_t at) {
  auto* p = static_cast<char*>(dst);
  while (n) {
    ssize_t got = pread(fd, p, n, static_cast<off_t>(at));
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    at += static_cast<uint64_t>(got);
  }
  return true;
}

// Table of `count` entries of `entsize` bytes at `off` inside a file of `size` bytes.
bool tableInside(uint64_t off, uint64_t count, uint64_t entsize, uint64_t size) {
  if (count == 0) return true;
  if (entsize == 0 || off > size) return false;
  // Divides rather than multiplies, so huge header values cannot overflow: size 1000, off 900 and
  // entsize 56 leave room for 1 entry.
  return count <= (size - off) / entsize;
}

}  // namespace

bool WholeSharedObject(const std::string& path, std::string& why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open " + path;
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = path + ": not a regular file";
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  Elf64_Ehdr eh{};
  if (size < sizeof eh || !readAt(fd, &eh, sizeof eh, 0) || eh.e_ident[EI_MAG0] != ELFMAG0 ||
      eh.e_ident[EI_MAG1] != ELFMAG1 || eh.e_ident[EI_MAG2] != ELFMAG2 || eh.e_ident[EI_MAG3] != ELFMAG3) {
    why = path + ": not an ELF file";
    return false;
  }
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_type != ET_DYN || eh.e_machine != EM_X86_64) {
    why = path + ": not a 64-bit shared object of this machine";
    return false;
  }
  // The entry size must match exactly, as the table is read straight into an array of Elf64_Phdr.
  if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 ||
      !tableInside(eh.e_phoff, eh.e_phnum, eh.e_phentsize, size) ||
      !tableInside(eh.e_shoff, eh.e_shnum, eh.e_shentsize, size)) {
    why = path + ": header tables lie outside the file (truncated?)";
    return false;
  }
  std::vector<Elf64_Phdr> ph(eh.e_phnum);
  if (!readAt(fd, ph.data(), ph.size() * sizeof(Elf64_Phdr), eh.e_phoff)) {
    why = path + ": cannot read the program headers";
    return false;
  }
  for (const Elf64_Phdr& p : ph) {
    if (p.p_type != PT_LOAD && p.p_type != PT_DYNAMIC) continue;
    // Subtracting after the offset test avoids a sum that could wrap. p_memsz is not compared,
    // since it may exceed the file bytes for zero-filled data.
    if (p.p_offset > size || p.p_filesz > size - p.p_offset) {
      why = path + ": a segment lies past the end of the file (truncated?)";
      return false;
    }
  }
  return true;
}

}  // namespace ifbroker
