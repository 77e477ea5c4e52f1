// What changed in the open project, told to the features that keep something derived from it
// (the simulation's results, the recovery schedule). Every change of the project, whether an
// edit of objects from a page window or a page command, reaches them through one call of the
// frame, after the change was made.
#pragma once

namespace kes {

enum class ProjectChange {
    Objects,      // an edit of objects or fields was applied, undone or redone
    PageAdded,    // a new page at the end of the page table
    PageRenamed,  // a page got another name
    PagesOrdered  // a page moved to another place in the page table
};

class ProjectListener {
  public:
    virtual ~ProjectListener() = default;
    virtual void ProjectChanged(ProjectChange change) = 0;
};

}  // namespace kes
