// A folder of its own for a test, with its files.
#ifndef QUILL_TESTS_TEMP_FOLDER_H_
#define QUILL_TESTS_TEMP_FOLDER_H_

#include <string>

namespace quill::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_TEMP_FOLDER_H_
